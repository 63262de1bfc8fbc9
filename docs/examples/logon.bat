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
REM Read the status at once, exactly: IF ERRORLEVEL 1 is also true for 255 and 9009.
TARMIQ "%~1"
SET STATUS=%ERRORLEVEL%
IF "%STATUS%"=="0" GOTO site
IF "%STATUS%"=="1" GOTO elsewhere
IF "%STATUS%"=="9009" GOTO missing
ECHO logon: TARMIQ ended with status %STATUS%
EXIT /B 3
:site
FOR /F %%A IN ('TARMIQ "%~1" 255.255.255.0') DO SET NETWORK=%%A
ECHO logon: on %~1, network %NETWORK%
REM Map the share here: NET USE S: \\site1\share /PERSISTENT:NO
EXIT /B 0
:elsewhere
ECHO logon: not on %~1
EXIT /B 1
:missing
ECHO logon: TARMIQ is not installed
EXIT /B 4
