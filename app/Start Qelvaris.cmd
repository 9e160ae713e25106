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
