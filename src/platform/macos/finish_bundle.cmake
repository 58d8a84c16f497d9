# Writes the bundle's Info.plist from the template with the version file's
# version as it is now, embeds Sparkle when asked, and signs the bundle where
# codesign exists. Arguments (-D): BUNDLE TEMPLATE VERSION_FILE BUNDLE_ID
# MINIMUM_SYSTEM IDENTITY ENTITLEMENTS SPARKLE FEED_URL PUBLIC_KEY.

set(TARNWICK_VERSION "0.0.0")
if(EXISTS "${VERSION_FILE}")
  file(STRINGS "${VERSION_FILE}" first_line LIMIT_COUNT 1)
  string(STRIP "${first_line}" first_line)
  if(first_line)
    set(TARNWICK_VERSION "${first_line}")
  endif()
endif()
set(TARNWICK_BUNDLE_ID "${BUNDLE_ID}")
set(TARNWICK_MACOS_MINIMUM "${MINIMUM_SYSTEM}")

set(TARNWICK_SPARKLE_KEYS "")
set(frameworks "${BUNDLE}/Contents/Frameworks")
# Text written into the property list, with XML's special characters escaped.
function(plist_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(SPARKLE)
  plist_text(FEED_URL "${FEED_URL}")
  plist_text(PUBLIC_KEY "${PUBLIC_KEY}")
  file(REMOVE_RECURSE "${frameworks}/Sparkle.framework")
  file(MAKE_DIRECTORY "${frameworks}")
  # Copied with its symbolic links as they are (a framework is made of them).
  execute_process(COMMAND /bin/cp -R "${SPARKLE}" "${frameworks}/Sparkle.framework" COMMAND_ERROR_IS_FATAL ANY)
  set(TARNWICK_SPARKLE_KEYS
    "  <key>SUFeedURL</key>\n  <string>${FEED_URL}</string>\n  <key>SUPublicEDKey</key>\n  <string>${PUBLIC_KEY}</string>\n")
else()
  file(REMOVE_RECURSE "${frameworks}/Sparkle.framework")
endif()

configure_file("${TEMPLATE}" "${BUNDLE}/Contents/Info.plist" @ONLY)

# Ad hoc ("-") by default. Inside out: an embedded framework first, then the
# app. A build signed with an identity runs under the hardened runtime, which
# needs the entitlements file for the Automation prompt of Start at Login.
find_program(CODESIGN codesign)
if(NOT CODESIGN)
  if(NOT IDENTITY STREQUAL "-")
    message(FATAL_ERROR "codesign not found: Tarnwick.app cannot be signed with \"${IDENTITY}\"")
  endif()
  message(WARNING "codesign not found: Tarnwick.app is left unsigned")
  return()
endif()
set(runtime "")
set(app_entitlements "")
if(NOT IDENTITY STREQUAL "-")
  set(runtime --options runtime --timestamp)
  set(app_entitlements --entitlements "${ENTITLEMENTS}")
endif()
if(SPARKLE)
  execute_process(COMMAND "${CODESIGN}" --force --sign "${IDENTITY}" ${runtime} "${frameworks}/Sparkle.framework"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND "${CODESIGN}" --force --sign "${IDENTITY}" ${runtime} ${app_entitlements} "${BUNDLE}"
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Tarnwick.app signed (${IDENTITY})")
