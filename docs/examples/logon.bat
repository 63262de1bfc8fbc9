@ECHO OFF
REM Usage: logon.bat SUBNET
REM Maps the site's share when this machine's address is in SUBNET (172.1.1.255 stands for
REM 172.1.1.x). Exits 0 on the site, 1 elsewhere, 2 without a subnet, 3 when TARMIQ failed,
REM 4 when TARMIQ is not installed.
SETLOCAL
REM An empty subnet would make the next argument the subnet: refuse it.
IF "%~1"=="" (
  ECHO logon: no subnet given
  EXIT /B 2
)
REM The copy beside this script first (a logon script runs from NETLOGON, not from the current
REM folder), then the one on PATH.
SET "TARMIQ=%~dp0TARMIQ.EXE"
IF NOT EXIST "%TARMIQ%" SET "TARMIQ=TARMIQ"
REM One call, with the mask, its output kept in a file so that the status stays TARMIQ's own.
REM A miss prints the network address, a failure a report; both end with status 1.
SET "OUTPUT=%TEMP%\tarmiq-%RANDOM%%RANDOM%.txt"
"%TARMIQ%" "%~1" 255.255.255.0 > "%OUTPUT%"
SET STATUS=%ERRORLEVEL%
SET NETWORK=
IF EXIST "%OUTPUT%" SET /P NETWORK=< "%OUTPUT%"
REM Compare the status exactly: IF ERRORLEVEL 1 is also true for 255 and 9009.
IF "%STATUS%"=="9009" GOTO missing
IF "%STATUS%"=="0" GOTO site
IF NOT "%STATUS%"=="1" GOTO failed
IF NOT DEFINED NETWORK GOTO failed
IF "%NETWORK:~0,9%"=="Exception" GOTO failed
ECHO logon: not on %~1: %NETWORK%
SET RESULT=1
GOTO end
:site
ECHO logon: on %~1, network %NETWORK%
REM Map the share here: NET USE S: \\site1\share /PERSISTENT:NO
SET RESULT=0
GOTO end
:failed
ECHO logon: TARMIQ failed with status %STATUS%
TYPE "%OUTPUT%"
SET RESULT=3
GOTO end
:missing
ECHO logon: TARMIQ is not installed
SET RESULT=4
:end
IF EXIST "%OUTPUT%" DEL "%OUTPUT%"
EXIT /B %RESULT%
