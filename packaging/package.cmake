# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` in the build directory makes tonestaff_<version>_amd64.deb,
# and tonestaff-voices_<version>_all.deb when the native voices were found at
# configure time (packaging/CMakeLists.txt).
# Library dependencies come from dpkg-shlibdeps; the fonts the window
# substitutes for its Windows faces are named here.
set(CPACK_PACKAGE_NAME tonestaff)
set(CPACK_PACKAGE_VENDOR "The tonestaff developers")
set(CPACK_PACKAGE_CONTACT "The tonestaff developers <${TONESTAFF_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TONESTAFF_PACKAGE_SUMMARY "learn the tones of Mandarin on a music staff")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TONESTAFF_PACKAGE_SUMMARY}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-arphic-uming, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the body.
set(TONESTAFF_PACKAGE_DESCRIPTION
    "A small window for learners of Mandarin reading Traditional Chinese.
Type a line of characters: the window shows up to six of them large,
each with its pinyin, the tone drawn as a stroke over the vowel, and a
five-line staff whose notes trace the tone's pitch. A character with
several readings takes the reading its word asks for.
.
tonestaff-cli prints the readings of whole texts and makes worksheets
in PDF, with a practice variant and an answer key.")

if(TONESTAFF_PACKAGE_VOICES)
  # Two packages: the program (the install rules without a component) and
  # the recordings, which it recommends.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified voices)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME tonestaff)
  set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS tonestaff-voices)
  # Each package has its own synopsis, the first line of its description.
  # CPackDeb puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before every component's
  # description unless the summary is CPack's default text, so that is what
  # it is set to here.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
      "${TONESTAFF_PACKAGE_SUMMARY}\n${TONESTAFF_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_VOICES_PACKAGE_NAME tonestaff-voices)
  set(CPACK_DEBIAN_VOICES_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_VOICES_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_VOICES_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_VOICES_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_VOICES_DESCRIPTION
      "native Mandarin recordings for tonestaff
Recordings by native speakers that tonestaff plays in place of its
synthetic voice wherever their reading agrees with the one it shows:
1,660 isolated syllables in the four tones (one speaker) and over 8,000
common words (another speaker), from the audio-cmn project, under
CC BY-SA. They are installed under /usr/share/tonestaff/voices.")
else()
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${TONESTAFF_PACKAGE_DESCRIPTION}")
endif()

include(CPack)
