#!/usr/bin/env bash
# Windows: qelvaris.exe cross-built with MinGW-w64, the DLLs it imports, and the symbols of its
# objects compiled for AVX2 and AVX-512, and its identity (.ci/windows-identity.sh).
source "$(dirname "$0")/../lib.sh"

build_windows
# It must start with nothing beside it: it may import only DLLs that every Windows has.
imports=$(x86_64-w64-mingw32-objdump -p build-windows/qelvaris.exe | sed -n 's/^\s*DLL Name: //p')
echo "qelvaris.exe imports: ${imports//$'\n'/ }"
if grep -viE '^(kernel32|msvcrt|ucrtbase|advapi32|user32|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports"; then
  fail "qelvaris.exe needs the DLLs above, which Windows does not ship"
fi
# Its objects compiled for AVX2 and AVX-512 give the rest of it nothing but their kernels,
# as the native build's test checks there (tests/unit/instruction_set_symbols.cmake), and so do
# the hooks compiled for them. The files compiled for an instruction set are those that
# pi/CMakeLists.txt lists; their objects are among those of pi/'s libraries, wherever below pi/
# their sources lie.
objects=$(find build-windows/pi/CMakeFiles -name '*.obj' -printf '%p|')
cmake -DNM=x86_64-w64-mingw32-nm -DSOURCES_FILE=build-windows/pi/instruction_set_sources.txt \
  "-DOBJECTS=${objects%|}" -P tests/unit/instruction_set_symbols.cmake
bash .ci/windows-identity.sh build-windows
