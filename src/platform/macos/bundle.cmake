# Tarnwick.app: an accessory application (no Dock icon) whose Resources hold
# the status icons and the version file. After every build the bundle's facts
# are written again (its version follows docs/version.txt as it is now), the
# Sparkle framework is embedded when one is given, and the bundle is signed
# where codesign exists; a build signed with an identity runs under the
# hardened runtime with Tarnwick.entitlements.

set(TARNWICK_CODESIGN_IDENTITY "-" CACHE STRING
  "Signing identity of Tarnwick.app; \"-\" signs ad hoc. A stable identity keeps the user's Accessibility grant across updates")
set(TARNWICK_SPARKLE_FRAMEWORK "" CACHE PATH
  "A Sparkle.framework to embed under Contents/Frameworks (empty: none; updates then stay unavailable)")
set(TARNWICK_SPARKLE_FEED_URL "" CACHE STRING "Sparkle's appcast address (SUFeedURL), written when Sparkle is embedded")
set(TARNWICK_SPARKLE_PUBLIC_KEY "" CACHE STRING "Sparkle's EdDSA public key (SUPublicEDKey), written when Sparkle is embedded")
if(TARNWICK_SPARKLE_FRAMEWORK)
  if(NOT IS_DIRECTORY "${TARNWICK_SPARKLE_FRAMEWORK}")
    message(FATAL_ERROR "TARNWICK_SPARKLE_FRAMEWORK is not a folder: ${TARNWICK_SPARKLE_FRAMEWORK}")
  endif()
  # Sparkle without its feed or its key would never find or verify an update.
  if(NOT TARNWICK_SPARKLE_FEED_URL MATCHES "^https://[^ ]+$")
    message(FATAL_ERROR "Sparkle is embedded, so TARNWICK_SPARKLE_FEED_URL must be the appcast's https:// address "
                        "(it is \"${TARNWICK_SPARKLE_FEED_URL}\")")
  endif()
  if(NOT TARNWICK_SPARKLE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "Sparkle is embedded, so TARNWICK_SPARKLE_PUBLIC_KEY must be the EdDSA public key "
                        "(base64, from Sparkle's generate_keys; it is \"${TARNWICK_SPARKLE_PUBLIC_KEY}\")")
  endif()
endif()

# The menu bar's own artwork: drawn for 18 points at 1x and 2x (18 and 36
# pixels), under the names the Linux tray's 22-pixel files have.
file(GLOB TARNWICK_BUNDLE_ICONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/menu/mac/*.png)
target_sources(tarnwick PRIVATE ${TARNWICK_BUNDLE_ICONS} ${PROJECT_SOURCE_DIR}/docs/version.txt)
set_source_files_properties(${TARNWICK_BUNDLE_ICONS} PROPERTIES MACOSX_PACKAGE_LOCATION Resources/assets/menu)
set_source_files_properties(${PROJECT_SOURCE_DIR}/docs/version.txt PROPERTIES MACOSX_PACKAGE_LOCATION Resources/docs)
# The application icon (CFBundleIconFile), drawn by scripts/make-icons.sh from
# assets/app/tarnwick.svg: what Finder, System Settings' lists, the privacy
# prompts and the notification banners show.
target_sources(tarnwick PRIVATE ${PROJECT_SOURCE_DIR}/assets/app/Tarnwick.icns)
set_source_files_properties(${PROJECT_SOURCE_DIR}/assets/app/Tarnwick.icns PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
set_target_properties(tarnwick PROPERTIES MACOSX_BUNDLE ON OUTPUT_NAME Tarnwick)

# Runs on every build (the version file may change without a relink).
add_custom_target(tarnwick_bundle ALL
  COMMAND ${CMAKE_COMMAND}
    -DBUNDLE=$<TARGET_BUNDLE_DIR:tarnwick>
    -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/Info.plist.in
    -DVERSION_FILE=${PROJECT_SOURCE_DIR}/docs/version.txt
    -DBUNDLE_ID=${TARNWICK_BUNDLE_ID}
    -DMINIMUM_SYSTEM=${TARNWICK_MACOS_MINIMUM}
    -DIDENTITY=${TARNWICK_CODESIGN_IDENTITY}
    -DENTITLEMENTS=${CMAKE_CURRENT_LIST_DIR}/Tarnwick.entitlements
    -DSPARKLE=${TARNWICK_SPARKLE_FRAMEWORK}
    -DFEED_URL=${TARNWICK_SPARKLE_FEED_URL}
    -DPUBLIC_KEY=${TARNWICK_SPARKLE_PUBLIC_KEY}
    -P ${CMAKE_CURRENT_LIST_DIR}/finish_bundle.cmake
  DEPENDS tarnwick
  VERBATIM)

# cpack on a Mac: a disk image holding Tarnwick.app (signed as built).
install(TARGETS tarnwick BUNDLE DESTINATION .)
set(CPACK_GENERATOR DragNDrop)
set(CPACK_PACKAGE_NAME Tarnwick)
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/version.txt TARNWICK_PACKAGE_VERSION LIMIT_COUNT 1)
string(STRIP "${TARNWICK_PACKAGE_VERSION}" TARNWICK_PACKAGE_VERSION)
set(CPACK_PACKAGE_VERSION "${TARNWICK_PACKAGE_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "Tarnwick-${TARNWICK_PACKAGE_VERSION}")
set(CPACK_DMG_VOLUME_NAME Tarnwick)
include(CPack)
