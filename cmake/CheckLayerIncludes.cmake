# Fails when a file of one folder of src/ includes a header of a folder it
# may not use (the layers are in CMakeLists.txt), or spells an include so
# that the check could not see where it points: "../x.h" or <folder/x.h>.
#   cmake -DSOURCE_DIR=<tree> -DLAYER=targets -DALLOWED=targets,platform,engine,l10n
#         -DLAYERS=l10n,engine,...,app -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" layers "${LAYERS}")
file(GLOB_RECURSE files ${SOURCE_DIR}/src/${LAYER}/*.h ${SOURCE_DIR}/src/${LAYER}/*.cpp)
set(wrong)
foreach(file IN LISTS files)
  file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" shown)
    if(line MATCHES "include[ \t]*\"\\.\\./")
      list(APPEND wrong "  ${where}: ${shown} (a path climbing out of the folder)")
    elseif(line MATCHES "include[ \t]*<([^>/]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      list(APPEND wrong "  ${where}: ${shown} (a folder of src/ in angle brackets)")
    elseif(line MATCHES "include[ \t]*\"([^\"/]+)/" AND CMAKE_MATCH_1 IN_LIST layers
           AND NOT CMAKE_MATCH_1 IN_LIST allowed)
      list(APPEND wrong "  ${where}: ${shown}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "src/${LAYER} may include only the folders ${ALLOWED} of src/, "
                      "spelled \"folder/file.h\":\n${text}")
endif()
