# Keeps the built resource folder following res/: a file copied from res/ at the last build and
# gone from res/ since is removed from the built folder, so that the generators put its placeholder
# back. Run as
#   cmake -DSOURCE_RES=<source>/res -DBUILT_RES=<resources>/res -DSTEP=prune -P resources_follow_res.cmake
# before the generators, and with -DSTEP=record after res/ has been copied.
set(list_file "${BUILT_RES}/../copied_from_res.txt")
if(STEP STREQUAL "prune")
  if(EXISTS "${list_file}")
    file(STRINGS "${list_file}" copied)
    foreach(path IN LISTS copied)
      if(NOT EXISTS "${SOURCE_RES}/${path}" AND EXISTS "${BUILT_RES}/${path}")
        message(STATUS "resources: ${path} left res/; its placeholder comes back")
        file(REMOVE "${BUILT_RES}/${path}")
      endif()
    endforeach()
  endif()
elseif(STEP STREQUAL "record")
  file(GLOB_RECURSE copied RELATIVE "${SOURCE_RES}" "${SOURCE_RES}/*")
  list(SORT copied)
  list(JOIN copied "\n" text)
  file(WRITE "${list_file}" "${text}\n")
else()
  message(FATAL_ERROR "STEP is prune or record")
endif()
