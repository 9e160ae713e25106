cmake_minimum_required(VERSION 3.20)

# Checks the objects of the emulated AVX-512 kernel (tests/CMakeLists.txt) and the program:
# - the objects hold no instruction of AVX-512: none names a ZMM register, an opmask register
#   (k0 to k7) or one of the registers 16 to 31 that only AVX-512's encoding reaches. Compiled
#   for AVX2 and FMA alone, the compiler emits none; an intrinsic that SIMDe lacked would reach
#   the compiler's own AVX-512 one, which fails to build there, so this holds the flags and any
#   assembly to it;
# - they define no global or weak symbol but the renamed sweep and the shim's probes, so that
#   nothing they compile can be the copy of a function that the rest of a test program links;
# - the program defines none of those symbols: the emulated objects are no part of it.
#   cmake -DOBJDUMP=objdump -DNM=nm "-DOBJECTS=a.o|b.o" -DPROGRAM=qelvaris -P emulated_objects.cmake

set(allowed avx512_emulated_sweep emulated_roundscale8 emulated_mask_alignr_epi64
            emulated_row_constants)

function(run_tool out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../../unit/nm_listing.cmake)

# The names of the global and weak symbols that `file` defines, demangled, without arguments.
function(defined_globals file out)
  nm_defined_symbols(${file} symbols symbol_types)
  set(names "")
  foreach(symbol type IN ZIP_LISTS symbols symbol_types)
    if(type MATCHES "^[A-Zuvwi]$")
      string(REGEX REPLACE "\\(.*$" "" name "${symbol}")
      if(NOT name MATCHES "^__")  # the compiler's and its runtime's
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" objects "${OBJECTS}")
set(failures "")
set(kernel_found FALSE)
foreach(object IN LISTS objects)
  run_tool(lines ${OBJDUMP} -d --no-show-raw-insn ${object})
  set(instructions 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ *[0-9a-f]+:\t")
      continue()
    endif()
    math(EXPR instructions "${instructions} + 1")
    if(line MATCHES "%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])")
      string(APPEND failures "  ${object}: ${line}\n")
    endif()
  endforeach()
  if(instructions EQUAL 0)
    string(APPEND failures "  ${object}: no instruction in objdump's listing: is it read?\n")
  endif()
  message(STATUS "${object}: ${instructions} instructions read")

  defined_globals(${object} names)
  foreach(name IN LISTS names)
    if(NOT name IN_LIST allowed)
      string(APPEND failures "  ${object} defines ${name}\n")
    endif()
    if(name STREQUAL "avx512_emulated_sweep")
      set(kernel_found TRUE)
    endif()
  endforeach()
endforeach()
if(NOT kernel_found)
  string(APPEND failures "  no object defines avx512_emulated_sweep: is the kernel renamed?\n")
endif()

defined_globals(${PROGRAM} names)
foreach(name IN LISTS allowed)
  if(name IN_LIST names)
    string(APPEND failures "  the program ${PROGRAM} defines ${name}\n")
  endif()
endforeach()
if(NOT "avx512_sweep" IN_LIST names)
  string(APPEND failures "  the program defines no avx512_sweep: is its listing read?\n")
endif()

if(failures)
  message(FATAL_ERROR "the emulated AVX-512 objects or the program:\n${failures}")
endif()
