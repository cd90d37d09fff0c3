@echo off
rem delver.cmd: runs delver.exe so that a go-to (/G) and the built-in SET
rem reach this command prompt. delver.exe writes its "cd /d" and "set" lines
rem to the file DELVER_SHELL_FILE names; the file is called, then deleted.
rem No SETLOCAL: the point is to change this prompt's directory and
rem variables. The wrapper's own variables are cleared before it ends with
rem delver.exe's exit code.
set "DELVER_SHELL_FILE=%TEMP%\delver-%RANDOM%-%RANDOM%.cmd"
"%~dp0delver.exe" %*
set "DELVER_EXIT=%ERRORLEVEL%"
if exist "%DELVER_SHELL_FILE%" call "%DELVER_SHELL_FILE%"
if exist "%DELVER_SHELL_FILE%" del "%DELVER_SHELL_FILE%"
set "DELVER_SHELL_FILE="
set "DELVER_EXIT=" & exit /b %DELVER_EXIT%
