# Usage: powershell.exe -NoProfile -ExecutionPolicy Bypass -File logon.ps1 SUBNET
# Maps the site's share when this machine's address is in SUBNET (172.1.1.255 stands for
# 172.1.1.x). Exits 0 on the site, 1 elsewhere, 2 without a subnet, 3 when TARMIQ failed,
# 4 when TARMIQ is not installed.
param([string]$Subnet)
# An empty subnet would make the next argument the subnet: refuse it.
if (-not $Subnet) { Write-Error 'logon: no subnet given'; exit 2 }
# The copy beside this script first (a logon script runs from NETLOGON), then the one on PATH.
$tarmiq = Join-Path $PSScriptRoot 'TARMIQ.EXE'
if (-not (Test-Path -LiteralPath $tarmiq -PathType Leaf)) {
  $found = Get-Command TARMIQ.EXE -CommandType Application -ErrorAction SilentlyContinue
  if (-not $found) { Write-Error 'logon: TARMIQ is not installed'; exit 4 }
  $tarmiq = @($found)[0].Source
}
# One call, with the mask. PowerShell cuts the output into lines, without their CR LF; the
# status is $LASTEXITCODE. A miss prints the network address, a failure a report: both status 1.
$output = @(& $tarmiq $Subnet 255.255.255.0)
$status = $LASTEXITCODE
if ($status -eq 0) { Write-Output "logon: on $Subnet, network $output"; exit 0 }  # map the share here
if ($status -eq 1 -and $output.Count -eq 1 -and $output[0] -match '^[0-9.]+$') {
  Write-Output "logon: not on ${Subnet}: $($output[0])"; exit 1
}
Write-Error "logon: TARMIQ failed with status ${status}: $($output -join ' ')"
exit 3
