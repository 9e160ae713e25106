@echo off
rem Double-click this file to run Qelvaris in its own console window.
rem
rem Qelvaris writes its texts as UTF-8 bytes, and a console decodes them with its code page,
rem which in a new window is the system's (936, 437, 1252, ...): the window is switched to
rem UTF-8 for the run and back afterwards. Then it waits for a key, so that the answer stays
rem on screen until it has been read.
rem
rem Keep this file ASCII with CR LF line endings: cmd reads it a line at a time, in the
rem code page of the moment.

rem Without qelvaris.exe beside it there is nothing to run: this is what a double click on
rem this file inside a zip that was never unpacked gives, since Explorer then copies this one
rem file alone to a temporary folder. Checked first, so that the user reads why, and not
rem only cmd's line about a command it does not recognise.
if not exist "%~dp0qelvaris.exe" goto no_program

setlocal

rem The text of chcp is in the system's language ("Active code page: 850", "Aktive
rem Codepage: 850."): the number is its last word, with any full stop removed.
set "qelvaris_chcp="
set "qelvaris_codepage="
for /f "delims=" %%l in ('chcp') do set "qelvaris_chcp=%%l"
if defined qelvaris_chcp for %%w in (%qelvaris_chcp%) do set "qelvaris_codepage=%%w"
if defined qelvaris_codepage set "qelvaris_codepage=%qelvaris_codepage:.=%"

rem One block, which cmd reads whole before it runs any of it: after a switch to 65001 some
rem versions of cmd read the rest of a script wrongly or not at all.
(
  chcp 65001 >nul
  "%~dp0qelvaris.exe"
  call set "qelvaris_status=%%errorlevel%%"
  if defined qelvaris_codepage chcp %qelvaris_codepage% >nul
)

echo.
pause
exit /b %qelvaris_status%

rem Lines of their own, not a parenthesised block: cmd parses a block whole, and a parenthesis
rem in its text would end it early. The folder's path is not shown: an & or a parenthesis in
rem it would break the echo. The texts go to standard error; then the wait for a key, as
rem after a run, so that the window stays open until they have been read.
:no_program
>&2 echo qelvaris.exe was not found: it must be in the same folder as this file.
>&2 echo Unpack the whole zip first (in Explorer: "Extract All"), then start
>&2 echo "Start Qelvaris.cmd" from the unpacked folder.
>&2 echo.
pause
rem 9009: the status cmd itself gives for a command it cannot find.
exit /b 9009
