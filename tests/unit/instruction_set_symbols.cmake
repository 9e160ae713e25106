cmake_minimum_required(VERSION 3.20)

# Checks that the objects compiled for an instruction set of their own give the rest of the
# program nothing but their kernel's own symbols. Any other global or weak symbol they define (an
# inline function of a header, a template instantiated there, a constant with external linkage)
# could be the copy that the linker keeps for the whole program, and run on a processor without
# that instruction set (see pi/sweep/layout.h).
# And that they use nothing of the rest of the program but the entry encoders of
# pi/sweep/entry.h: a sweep hands its results to the job and calls nothing back up in the driver.
#   cmake -DNM=nm -DSOURCES_FILE=build/pi/instruction_set_sources.txt "-DOBJECTS=a.o|b.o|..."
#         -P instruction_set_symbols.cmake
# SOURCES_FILE lists, a line each, the files of pi/ compiled with options of their own, which
# pi/CMakeLists.txt reads from the build's sources; OBJECTS are the objects of pi/'s libraries,
# separated by |, among which each listed file's object is found by its source's path.
#
# What each file may define follows from its name:
# - instruction_sets/X.cpp, a kernel's sweep: X_sweep alone, and it uses an entry encoder;
# - instruction_sets/X_hooks.cpp, a kernel's test hooks (pi/testing/instruction_set_hooks.h):
#   functions named X_..., each once, and it uses nothing of the rest;
# - any other file: nothing, so that the check fails on it until it is one of those.
set(entry_encoders remainder_entry remainder_and_reciprocal_entry floating_remainder_entry)
# The copies and fills a compiler may emit a call for.
set(compiler_calls memcpy memmove memset)

include(${CMAKE_CURRENT_LIST_DIR}/nm_listing.cmake)

string(REPLACE "|" ";" objects "${OBJECTS}")
file(STRINGS "${SOURCES_FILE}" sources)
if(NOT sources)
  message(FATAL_ERROR "${SOURCES_FILE} names no file compiled for an instruction set: "
                      "pi/CMakeLists.txt compiles avx2.cpp and avx512.cpp for theirs on x86-64")
endif()
set(failures "")
foreach(source IN LISTS sources)
  get_filename_component(stem "${source}" NAME_WE)
  if(source MATCHES "^instruction_sets/(.+)_hooks\\.cpp$")
    set(role hooks)
    set(instruction_set "${CMAKE_MATCH_1}")
    set(used_allowed ${compiler_calls})
  elseif(source MATCHES "^instruction_sets/[^/]+\\.cpp$")
    set(role kernel)
    set(used_allowed ${entry_encoders} ${compiler_calls})
  else()
    set(role other)
    set(used_allowed ${compiler_calls})
  endif()
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${source}")
  set(object "")
  foreach(candidate IN LISTS objects)
    if(candidate MATCHES "/${source_pattern}\\.(o|obj)$")
      set(object ${candidate})
    endif()
  endforeach()
  if(NOT object)
    message(FATAL_ERROR "no object of ${source} among: ${OBJECTS}")
  endif()
  nm_defined_symbols(${object} names types)
  set(checked 0)
  set(defined "")
  foreach(name type IN ZIP_LISTS names types)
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
    set(allowed FALSE)
    if(role STREQUAL "kernel" AND bare_name STREQUAL "${stem}_sweep")
      set(allowed TRUE)
    elseif(role STREQUAL "hooks" AND bare_name MATCHES "^${instruction_set}_[A-Za-z_0-9]+$")
      set(allowed TRUE)
    endif()
    if(NOT allowed)
      string(APPEND failures "  ${source} defines ${name} (${type})\n")
    elseif(bare_name IN_LIST defined)
      # A second symbol of an allowed name: an overload, which the rest of the program could
      # link to as well as to the kernel's own.
      string(APPEND failures "  ${source} defines a second ${bare_name}: ${name} (${type})\n")
    endif()
    list(APPEND defined "${bare_name}")
  endforeach()
  if(checked EQUAL 0)
    string(APPEND failures "  ${source} defines none of its own symbols: is it still a kernel's?\n")
  endif()
  message(STATUS "${source}: ${checked} global or weak symbols checked")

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
    if(NOT bare_name IN_LIST used_allowed)
      string(APPEND failures "  ${source} uses ${name} from elsewhere\n")
    endif()
  endforeach()
  # A kernel's variant always refers to its encoder: a listing without one was not read right.
  if(role STREQUAL "kernel")
    set(encoder_used FALSE)
    foreach(encoder IN LISTS entry_encoders)
      if(encoder IN_LIST used)
        set(encoder_used TRUE)
      endif()
    endforeach()
    if(NOT encoder_used)
      string(APPEND failures "  ${source} uses no entry encoder: is nm's listing read?\n")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "objects compiled for an instruction set define symbols beyond their "
                      "kernel's or hooks', which the rest of the program could link to, or use "
                      "more than an entry encoder:\n${failures}")
endif()
