# The walls between the layers, as the compiler keeps them: inside one
# layer's view (CMakeLists.txt, layer-view/<layer>/) a probe source is
# preprocessed with the layer's own compile command, taken from the build's
# compile_commands.json. An #include of a header of any folder of src/ the
# layer may not see must fail to find it, spelled <dir/x.h>, "dir/x.h" or
# "../dir/x.h" (from the layer's folder and from each of its subfolders, with
# as many ".." as it takes); the same spellings of a header the layer may see
# must preprocess, so a probe cannot pass by failing for another reason. The
# probes are written into the view (the build tree) and removed after.
#
#   cmake -DLAYER=<layer> -DSEES=<layer,layer,...> -DSOURCE_DIR=<repo>
#         -DBINARY_DIR=<build folder> -P tests/layer_walls.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var LAYER SEES SOURCE_DIR BINARY_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "layer_walls: -D${var}= is missing")
  endif()
endforeach()
string(REPLACE "," ";" SEES "${SEES}")
set(view ${BINARY_DIR}/layer-view/${LAYER})

# The layer's compile command: one of its library's objects.
file(READ ${BINARY_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command)
foreach(i RANGE ${last})
  string(JSON entry GET "${commands}" ${i} command)
  if(entry MATCHES " -o ([^ ]*/)?CMakeFiles/vk_${LAYER}\\.dir/" AND NOT entry MATCHES " -x c\\+\\+-header ")
    set(command "${entry}")
    string(JSON directory GET "${commands}" ${i} directory)
    break()
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "layer_walls: no compile command of vk_${LAYER} in ${BINARY_DIR}/compile_commands.json")
endif()
separate_arguments(command UNIX_COMMAND "${command}")

# A header of a folder of src/ (the first in name order): it exists, so a
# failure to find it is the wall's doing.
function(header_of folder out)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${folder}/*.h)
  list(SORT headers)
  set(first)
  if(headers)
    list(GET headers 0 first)
  endif()
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

set(failures 0)
set(probes 0)
# probe(<folder in the view> <include spelling> <expect: found|missing>)
function(probe where spelling expect)
  set(source ${view}/${where}/layer_walls_probe.cpp)
  set(object ${view}/${where}/layer_walls_probe.o)
  file(WRITE ${source} "#include ${spelling}\nint vk_layer_walls_probe;\n")
  set(args ${command})
  list(FIND args -o at)
  math(EXPR at "${at} + 1")
  list(REMOVE_AT args ${at})
  list(INSERT args ${at} ${object})
  list(FIND args -c at)
  math(EXPR at "${at} + 1")
  list(REMOVE_AT args ${at})
  list(INSERT args ${at} ${source})
  # Whether an #include is found is all a probe asks, and the preprocessor
  # answers it: nothing is parsed, and the precompiled header (forced in
  # by -include, found on no path of the view) is left out.
  list(FIND args -include at)
  if(at GREATER_EQUAL 0)
    math(EXPR next "${at} + 1")
    list(REMOVE_AT args ${at} ${next})
  endif()
  list(APPEND args -E)
  execute_process(COMMAND ${args} WORKING_DIRECTORY ${directory} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE ${source} ${object})
  string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" name "${spelling}")
  string(FIND "${out}" "${name}" named)
  set(ok FALSE)
  if(expect STREQUAL found AND rc EQUAL 0)
    set(ok TRUE)
  elseif(expect STREQUAL missing AND NOT rc EQUAL 0 AND named GREATER_EQUAL 0
         AND out MATCHES "No such file or directory|file not found")
    set(ok TRUE)
  endif()
  math(EXPR n "${probes} + 1")
  set(probes ${n} PARENT_SCOPE)
  if(NOT ok)
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
    message(SEND_ERROR "layer_walls: in ${where}/ of the ${LAYER} view, #include ${spelling} "
                       "should be ${expect}; the compiler said (exit ${rc}):\n${out}")
  endif()
endfunction()

# The layer's folder and each of its subfolders, and how far each is below
# the view's root.
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${view} ${view}/${LAYER}/*)
set(places ${LAYER})
foreach(f ${folders})
  if(IS_DIRECTORY ${view}/${f})
    list(APPEND places ${f})
  endif()
endforeach()

file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(folder ${tops})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${folder})
    continue()
  endif()
  header_of(${folder} header)
  if(NOT header)
    continue()
  endif()
  if(folder IN_LIST SEES)
    set(expect found)
  else()
    set(expect missing)
  endif()
  # Every folder the layer may not see is probed; of those it may see, its
  # own and the one just below (enough to show the command compiles).
  if(expect STREQUAL found)
    list(FIND SEES ${folder} at)
    list(FIND SEES ${LAYER} own)
    math(EXPR below "${own} - 1")
    if(NOT at EQUAL own AND NOT at EQUAL below)
      continue()
    endif()
  endif()
  probe(${LAYER} "<${header}>" ${expect})
  probe(${LAYER} "\"${header}\"" ${expect})
  foreach(place ${places})
    string(REGEX REPLACE "[^/]+" ".." up ${place})
    probe(${place} "\"${up}/${header}\"" ${expect})
  endforeach()
endforeach()

# A header of the layer that none of its sources includes is compiled in the
# layers above only, whose views may show it what its own does not (a
# commands header that only the desktop includes would find desktop/ there).
# Each such header compiles alone in its own layer's view.
function(included_by file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    if(EXISTS ${view}/${name} AND NOT IS_DIRECTORY ${view}/${name})
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
file(GLOB_RECURSE sources RELATIVE ${view} ${view}/${LAYER}/*.cpp)
set(reached)
set(pending)
foreach(source ${sources})
  included_by(${view}/${source} names)
  list(APPEND pending ${names})
endforeach()
while(pending)
  list(POP_FRONT pending name)
  if(name IN_LIST reached)
    continue()
  endif()
  list(APPEND reached ${name})
  included_by(${view}/${name} names)
  list(APPEND pending ${names})
endwhile()
file(GLOB_RECURSE headers RELATIVE ${view} ${view}/${LAYER}/*.h)
list(SORT headers)
foreach(header ${headers})
  if(NOT header IN_LIST reached)
    probe(${LAYER} "\"${header}\"" found)
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "layer_walls: ${failures} of ${probes} probes of the ${LAYER} layer went wrong")
endif()
message(STATUS "layer_walls: ${LAYER}: ${probes} probes as expected")
