# The bundle's last build step (src/platform/macos/finish_bundle.cmake), run
# off macOS against a bare bundle folder: it signs only where codesign exists
# and says so where it does not, fails when an identity was asked for and
# cannot be used, and gives an identity-signed build the hardened runtime and
# the entitlements file. A stand-in codesign records its arguments.
# Arguments (-D): FINISH TEMPLATE ENTITLEMENTS VERSION_FILE WORK.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin" "${WORK}/empty")
file(WRITE "${WORK}/bin/codesign" "#!/bin/sh\necho \"$*\" >> \"${WORK}/codesign.log\"\n")
file(CHMOD "${WORK}/bin/codesign" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(failures 0)
# Counts a failure, with its description, unless the condition (if() syntax) holds.
macro(expect what condition)
  cmake_language(EVAL CODE "if(${condition})\n set(held ON)\nelse()\n set(held OFF)\nendif()")
  if(NOT held)
    message(SEND_ERROR "${what}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# Runs the step on a fresh bundle with codesign on PATH or not; sets rc, output, calls.
function(finish with_codesign identity)
  file(REMOVE_RECURSE "${WORK}/Tarnwick.app")
  file(REMOVE "${WORK}/codesign.log")
  file(MAKE_DIRECTORY "${WORK}/Tarnwick.app/Contents")
  set(path "${WORK}/empty")
  if(with_codesign)
    set(path "${WORK}/bin")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${path}"
      ${CMAKE_COMMAND} -DBUNDLE=${WORK}/Tarnwick.app -DTEMPLATE=${TEMPLATE} -DVERSION_FILE=${VERSION_FILE}
      -DBUNDLE_ID=com.tarnwick.Tarnwick -DMINIMUM_SYSTEM=13.0 -DIDENTITY=${identity}
      -DENTITLEMENTS=${ENTITLEMENTS} -P ${FINISH}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(calls "")
  if(EXISTS "${WORK}/codesign.log")
    file(READ "${WORK}/codesign.log" calls)
  endif()
  set(rc ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
  set(calls "${calls}" PARENT_SCOPE)
endfunction()

set(identity "Developer ID Application: Tarnwick Test (TEAM123456)")

finish(OFF "-")
expect("ad hoc without codesign: the step succeeds" "rc EQUAL 0")
expect("ad hoc without codesign: it says the bundle is unsigned" "output MATCHES \"codesign not found: Tarnwick.app is left unsigned\"")
expect("ad hoc without codesign: Info.plist is written" "EXISTS ${WORK}/Tarnwick.app/Contents/Info.plist")

finish(OFF "${identity}")
expect("identity without codesign: the step fails" "NOT rc EQUAL 0")
expect("identity without codesign: it names the identity" "output MATCHES \"cannot be signed with\"")

finish(ON "-")
expect("ad hoc: signed once" "rc EQUAL 0 AND calls STREQUAL \"--force --sign - ${WORK}/Tarnwick.app\\n\"")

finish(ON "${identity}")
expect("identity: hardened runtime with the entitlements file, got: ${calls}"
       "rc EQUAL 0 AND calls STREQUAL \"--force --sign ${identity} --options runtime --timestamp --entitlements ${ENTITLEMENTS} ${WORK}/Tarnwick.app\\n\"")

file(READ "${ENTITLEMENTS}" entitlements)
expect("the entitlements file holds the Apple Events entitlement"
       "entitlements MATCHES \"<key>com.apple.security.automation.apple-events</key>[ \\n]*<true/>\"")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} bundle step expectation(s) failed")
endif()
