#!/bin/sh
# Usage: sh logon.sh SUBNET   (run it; do not source it: it ends with exit)
# Mounts the site's share when this machine's address is in SUBNET (172.1.1.255 stands for
# 172.1.1.x). Exits 0 on the site, 1 elsewhere, 2 without a subnet, 3 when tarmiq failed,
# 4 when tarmiq is not installed.
subnet=${1-}
# An empty subnet would make the next argument the subnet: refuse it.
if [ -z "$subnet" ]; then
  echo "logon: no subnet given" >&2
  exit 2
fi
# One call, with the mask: on a miss it prints the network address, on a failure a report
# (both with status 1). The status is tarmiq's own: nothing is piped after it.
output=$(tarmiq "$subnet" 255.255.255.0)
status=$?
output=$(printf '%s' "$output" | tr -d '\r')
case $status in
  0) echo "logon: on $subnet, network $output"
     # Mount the share here.
     exit 0 ;;
  1) case $output in
       "" | *[!0-9.]*) echo "logon: tarmiq failed: $output" >&2; exit 3 ;;
       *) echo "logon: not on $subnet: $output"; exit 1 ;;
     esac ;;
  126 | 127) echo "logon: tarmiq is not installed, or cannot run" >&2; exit 4 ;;
  *) echo "logon: tarmiq ended with status $status" >&2; exit 3 ;;
esac
