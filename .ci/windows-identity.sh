#!/usr/bin/env bash
# qelvaris.exe's identity as a Windows program, checked on the program that BUILD_DIR holds
# (build-windows unless told, cross-built by build_windows of .ci/lib.sh):
#   - the committed icon app/windows/qelvaris.ico is the one tools/make_icon.py draws;
#   - the same source gives the same qelvaris.exe, byte for byte: a second build in a folder
#     of its own, elsewhere and with a space in its path, is compared with the first, as built
#     and as installed and stripped for the zip, and neither names the source folder or its
#     build folder;
#   - its resources, as wrestool (icoutils) lists and extracts them: the icon group with 16, 32
#     and 48 pixels; the version information with the version of CMakeLists.txt, the product
#     name, the Chinese description and LICENSE's copyright line; the manifest of
#     app/windows/qelvaris.manifest, asInvoker and the Windows versions it names.
#   .ci/windows-identity.sh [BUILD_DIR]
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
build=${1:-build-windows}
program=$build/qelvaris.exe
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT


python3 tools/make_icon.py "$scratch/qelvaris.ico"
cmp app/windows/qelvaris.ico "$scratch/qelvaris.ico" ||
  fail "app/windows/qelvaris.ico is not what tools/make_icon.py draws: run python3 tools/make_icon.py app/windows/qelvaris.ico"
echo "app/windows/qelvaris.ico: as tools/make_icon.py draws it"

# The second build: the same configuration in another folder.
again="$scratch/built again"
build_windows "$again" >/dev/null
sha256sum "$program" "$again/qelvaris.exe"
cmp "$program" "$again/qelvaris.exe" || fail "two builds of the same source give two different qelvaris.exe"
# And as the zip holds it: installed and stripped, as cpack does.
cmake --install "$build" --prefix "$scratch/installed" --strip >/dev/null
cmake --install "$again" --prefix "$scratch/installed again" --strip >/dev/null
sha256sum "$scratch/installed/qelvaris.exe" "$scratch/installed again/qelvaris.exe"
cmp "$scratch/installed/qelvaris.exe" "$scratch/installed again/qelvaris.exe" ||
  fail "two builds of the same source, installed, give two different qelvaris.exe"
for folder in "$PWD" "$(cd "$build" && pwd)" "$again"; do
  if strings -a "$program" | grep -F "$folder"; then fail "qelvaris.exe names the folder $folder"; fi
done
echo "qelvaris.exe: the same bytes from two build folders, and neither folder named in it"

resources=$(wrestool -l "$program")
echo "$resources"
# resource TYPE NAME: the resource's bytes, on standard output.
resource() { wrestool -x --raw --type="$1" --name="$2" "$program"; }

# The icon group (type 14) holds exactly the three sizes.
wrestool -x --type=14 --name=1 "$program" >"$scratch/group.ico"
icon_sizes=$(icotool -l "$scratch/group.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\1 .*/\1/p' | sort -n)
[[ $(echo $icon_sizes) == "16 32 48" ]] ||
  shown "$resources" "qelvaris.exe's icon has the sizes: $(echo $icon_sizes), not 16 32 48"

# The version information (type 16): every string of its StringFileInfo, as KEY=VALUE lines.
version_strings=$(resource 16 1 | python3 -c '
import struct, sys

def blocks(data, start, end):
    """The VS_VERSIONINFO blocks between START and END: each (key, value, children)."""
    while start + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, start)
        key_end = start + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[start + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        # A text value counts its UTF-16 units with the final NUL; a binary one its bytes.
        value_end = value_start + (2 * value_length if kind == 1 else value_length)
        value = data[value_start:value_end]
        yield key, value, kind, ((value_end + 3) & ~3, start + length)
        start = (start + length + 3) & ~3

data = sys.stdin.buffer.read()
for key, _, _, (inner, end) in blocks(data, 0, len(data)):
    for file_info, _, _, (tables, tables_end) in blocks(data, inner, end):
        if file_info != "StringFileInfo":
            continue
        for _, _, _, (strings, strings_end) in blocks(data, tables, tables_end):
            for name, value, _, _ in blocks(data, strings, strings_end):
                sys.stdout.write(name + "=" + value.decode("utf-16-le").rstrip("\0") + "\n")
')
echo "$version_strings"
version=$(sed -n 's/^project(qelvaris VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
copyright=$(grep -m1 '^Copyright ' LICENSE)
for expected in "ProductName=Qelvaris" "FileDescription=在 π 的小数里找你的生日" \
  "LegalCopyright=$copyright" "FileVersion=$version" "ProductVersion=$version" \
  "OriginalFilename=qelvaris.exe"; do
  grep -qxF "$expected" <<<"$version_strings" ||
    shown "$version_strings" "qelvaris.exe's version information lacks $expected"
done

# The manifest (type 24), as the loader finds it: resource 1, and the one in the source.
resource 24 1 >"$scratch/qelvaris.manifest"
cmp app/windows/qelvaris.manifest "$scratch/qelvaris.manifest" ||
  fail "qelvaris.exe's manifest is not app/windows/qelvaris.manifest"
# The Windows versions by their identifiers: 7, 8, 8.1, and 10 with 11.
for expected in 'level="asInvoker"' 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
  4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
  8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  grep -qF "$expected" app/windows/qelvaris.manifest || fail "qelvaris.exe's manifest lacks $expected"
done
echo "qelvaris.exe: an icon of 16, 32 and 48 pixels, its version information, its manifest"
