#!/usr/bin/env bash
# The packages: a zip for Windows with the program, the user's guide in Chinese, the licence and
# the program's SHA-256; a tar.gz for Linux with the program, README and licence; the checksum
# cpack writes beside each, the zip's listing and the texts a Windows user opens in it checked.
source "$(dirname "$0")/../lib.sh"

build_windows
# cpack builds the whole folder first (its preinstall target), with one job: built here
# already, it is up to date.
configure_native_build >/dev/null
cmake --build build -j "$jobs"
(cd build-windows && cpack -G ZIP)
(cd build && cpack -G TGZ)
(cd build-windows && sha256sum --check qelvaris-*-win64.zip.sha256)
(cd build && sha256sum --check qelvaris-*-Linux.tar.gz.sha256)

# The files in PACKAGE, one a line, folders left out.
package_files() { cmake -E tar tf "$1" | grep -v '/$' | sort; }
# zip_fault FILE PROBLEM: says that FILE in the zip has PROBLEM; stops the script.
zip_fault() { fail "$1 in the zip $2"; }
# first_bytes COUNT FILE, last_bytes COUNT FILE: those bytes of FILE in hexadecimal.
first_bytes() { head -c "$1" "$2" | od -An -tx1 | tr -d ' \n'; }
last_bytes() { tail -c "$1" "$2" | od -An -tx1 | tr -d ' \n'; }

# The zip holds these files and nothing else, with no folder on top: Explorer's "Extract All"
# already unpacks it into a folder named after the zip.
zip_package=$(echo build-windows/qelvaris-*-win64.zip)
zip_listing=$(package_files "$zip_package")
echo "$zip_package: ${zip_listing//$'\n'/ }"
expected_zip_listing=$(printf '%s\n' LICENSE.txt README-zh-CN.txt qelvaris.exe qelvaris.exe.sha256 | sort)
[[ $zip_listing == "$expected_zip_listing" ]] ||
  fail "$zip_package should hold exactly: ${expected_zip_listing//$'\n'/ }"

# The files a Windows user opens, as unpacked there: every line ends with CR LF, which older
# Notepad needs to show a text's lines; the licence is ASCII, the guide UTF-8 with the byte
# order mark that older Notepad needs to see it so.
unpacked=build-windows/unpacked
rm -rf "$unpacked" && mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "../${zip_package#build-windows/}")
for file in LICENSE.txt README-zh-CN.txt qelvaris.exe.sha256; do
  if grep -qv $'\r$' "$unpacked/$file" || [[ $(last_bytes 2 "$unpacked/$file") != 0d0a ]]; then
    zip_fault "$file" "has a line that does not end with CR LF"
  fi
done
if LC_ALL=C grep -q '[^ -~'$'\t\r'']' "$unpacked/LICENSE.txt"; then zip_fault LICENSE.txt "is not ASCII"; fi
(cd "$unpacked" && sha256sum --check --strict qelvaris.exe.sha256) ||
  zip_fault qelvaris.exe "does not match qelvaris.exe.sha256"
guide=$unpacked/README-zh-CN.txt
[[ $(first_bytes 3 "$guide") == efbbbf ]] || zip_fault README-zh-CN.txt "does not start with a BOM"
iconv -f UTF-8 -t UTF-8 "$guide" >/dev/null || zip_fault README-zh-CN.txt "is not UTF-8"
# One screen of Notepad, for a reader who has never used a console.
grep -qF "certutil -hashfile qelvaris.exe SHA256" "$guide" ||
  zip_fault README-zh-CN.txt "does not say how to check qelvaris.exe"
(($(wc -l <"$guide") <= 40)) || zip_fault README-zh-CN.txt "is longer than 40 lines"

# The guide shows the prompts, the answers and the refusal of a full-width count exactly as the
# program prints them (the refusal on standard error).
program_texts=$(printf '1953/09/21\n' | ./build/qelvaris && printf 'x 100\n' | ./build/qelvaris &&
  { printf '1 １００００\n' | ./build/qelvaris 2>&1 || true; })
for text in "生日 yyyy/mm/dd：" "搜索位数（默认 10000）：" "找到了！位于 π 小数点后第 417 位。" \
  "这次还没找到，但你依然是独一无二的数字。" 'qelvaris：搜索位数 "１００００" 不是数字。'; do
  grep -qF "$text" <<<"$program_texts" || fail "qelvaris no longer prints: $text"
  grep -qF "$text" "$guide" || zip_fault README-zh-CN.txt "does not quote the program's text: $text"
done
# The request to close a double-clicked window is written to a Windows console only, where the
# wine.console tests read it on screen; the guide quotes the program's own text.
close_window_text="按任意键关闭窗口。"
grep -qF "close_window_prompt = \"$close_window_text\"" app/dialogue.cpp ||
  fail "app/dialogue.cpp no longer asks: $close_window_text"
grep -qF "$close_window_text" "$guide" ||
  zip_fault README-zh-CN.txt "does not quote the program's text: $close_window_text"

# check_package PACKAGE FILE...: each FILE lies in PACKAGE's top folder.
check_package() {
  local package=$1 listing file
  shift
  listing=$(cmake -E tar tf "$package")
  for file in "$@"; do
    grep -q "^[^/]*/$file\$" <<<"$listing" || fail "$package lacks $file"
  done
}
check_package build/qelvaris-*-Linux.tar.gz bin/qelvaris share/doc/qelvaris/README.md \
  share/doc/qelvaris/LICENSE
