cmake_minimum_required(VERSION 3.20)

# Checks that the objects compiled for AVX2 and AVX-512 give the rest of the program nothing but
# their kernel's own symbols. Any other global or weak symbol they define (an inline function of
# a header, a template instantiated there, a constant with external linkage) could be the copy
# that the linker keeps for the whole program, and run on a processor without that instruction
# set (see pi/sweep/layout.h).
# And that they use nothing of the rest of the program but the entry encoder their sweep_variant
# names: a sweep hands its results to the job and calls nothing back up in the driver.
#   cmake -DNM=nm "-DOBJECTS=a.o|b.o|..." -P instruction_set_symbols.cmake
# OBJECTS are qelvaris_pi's objects, separated by |; the two compiled for an instruction set are
# picked from them by their source's name.

# Each checked object, by its source's name, and the symbols it may define: its sweep, and for
# each its hook that the tests call only where the processor has its instruction set: for AVX2
# tests/unit/reciprocal_test.cpp's, for AVX-512 tests/unit/floating_step_test.cpp's.
set(allowed_avx2 avx2_sweep avx2_lazy_reciprocals)
set(allowed_avx512 avx512_sweep avx512_floating_step)
# And the symbols each may use from elsewhere: the encoder whose address its variant holds, and
# the copies and fills a compiler may emit a call for.
set(compiler_calls memcpy memmove memset)
set(used_by_avx2 remainder_entry ${compiler_calls})
set(used_by_avx512 floating_remainder_entry ${compiler_calls})

# The lines of nm's listing of `object` that `selection` (--defined-only, --undefined-only)
# picks, demangled and in POSIX format, as a list in `out`.
function(nm_lines object selection out)
  execute_process(COMMAND ${NM} ${selection} -C -P ${object} RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" objects "${OBJECTS}")
set(failures "")
foreach(source avx2 avx512)
  set(object "")
  foreach(candidate IN LISTS objects)
    if(candidate MATCHES "/instruction_sets/${source}\\.cpp\\.(o|obj)$")
      set(object ${candidate})
    endif()
  endforeach()
  if(NOT object)
    message(FATAL_ERROR "no object of ${source}.cpp among: ${OBJECTS}")
  endif()
  # POSIX format, demangled: "name type value [size]" a line, the type's letter upper case for
  # a global symbol, u for a unique global one, i for an indirect function, and V, v, W, w for
  # a weak one.
  nm_lines(${object} --defined-only lines)
  set(checked 0)
  set(defined "")
  foreach(line IN LISTS lines)
    # The type is the first single letter after the name, which may hold spaces once demangled.
    if(NOT line MATCHES "^(.+) ([A-Za-z]) ([0-9a-fA-F]+)?( [0-9a-fA-F]+)? *$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_2}")
    if(NOT type MATCHES "^[A-Zuvwi]$")
      continue()  # local to the object
    endif()
    # Names that begin with two underscores belong to the compiler and its runtime: the
    # sanitizers' instrumentation, for instance, adds global ones.
    if(name MATCHES "^__")
      continue()
    endif()
    string(REGEX REPLACE "\\(.*$" "" bare_name "${name}")  # a function's name without arguments
    math(EXPR checked "${checked} + 1")
    if(NOT bare_name IN_LIST allowed_${source})
      string(APPEND failures "  ${source}.cpp defines ${name} (${type})\n")
    elseif(bare_name IN_LIST defined)
      # A second symbol of an allowed name: an overload, which the rest of the program could
      # link to as well as to the kernel's own.
      string(APPEND failures "  ${source}.cpp defines a second ${bare_name}: ${name} (${type})\n")
    endif()
    list(APPEND defined "${bare_name}")
  endforeach()
  if(checked EQUAL 0)
    string(APPEND failures "  ${source}.cpp defines none of its own symbols: is it still the kernel?\n")
  endif()
  message(STATUS "${source}.cpp: ${checked} global or weak symbols checked")

  # The undefined ones: "name U" a line.
  nm_lines(${object} --undefined-only lines)
  set(used "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(.+) [Uw]( .*)?$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(name MATCHES "^__")
      continue()  # the compiler's runtime and the sanitizers'
    endif()
    string(REGEX REPLACE "\\(.*$" "" bare_name "${name}")
    list(APPEND used ${bare_name})
    if(NOT bare_name IN_LIST used_by_${source})
      string(APPEND failures "  ${source}.cpp uses ${name} from elsewhere\n")
    endif()
  endforeach()
  # The first name of used_by_ is the encoder, which the variant always refers to: a listing
  # without it was not read right.
  list(GET used_by_${source} 0 encoder)
  if(NOT encoder IN_LIST used)
    string(APPEND failures "  ${source}.cpp does not use ${encoder}: is nm's listing read?\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "objects compiled for an instruction set define symbols beyond their "
                      "kernel's, which the rest of the program could link to, or use more than "
                      "their entry encoder:\n${failures}")
endif()
