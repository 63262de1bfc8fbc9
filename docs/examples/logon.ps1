# Usage: logon.ps1 SUBNET
# Maps the site's share when this machine's address is in SUBNET (172.1.1.255 stands for
# 172.1.1.x). Exits 0 on the site, 1 elsewhere, 2 without a subnet, 3 when TARMIQ failed,
# 4 when TARMIQ is not installed.
param([string]$Subnet)
# An empty subnet would make the next argument the subnet: refuse it.
if (-not $Subnet) { Write-Error 'logon: no subnet given'; exit 2 }
if (-not (Get-Command TARMIQ.EXE -CommandType Application -ErrorAction SilentlyContinue)) {
  Write-Error 'logon: TARMIQ is not installed'; exit 4
}
# PowerShell cuts the output into lines, without their CR LF; the status is $LASTEXITCODE.
$network = & TARMIQ.EXE $Subnet 255.255.255.0
switch ($LASTEXITCODE) {
  0 { Write-Output "logon: on $Subnet, network $network"; exit 0 }  # map the share here
  1 { Write-Output "logon: not on ${Subnet}: $network"; exit 1 }
  default { Write-Error "logon: TARMIQ ended with status $LASTEXITCODE"; exit 3 }
}
