# Every icon the show ships, the Debian package's hicolor PNGs and the Windows .ico alike, is drawn by
# halcyra-make-icons (make_icons.cpp) from this one picture: the round "Halcyra" badge of the opening.
set(HALCYRA_ICON_BADGE ${PROJECT_SOURCE_DIR}/show/assets/picture_00.tga)
# What Windows picks from an .ico: small lists and title bars, the taskbar, the desktop, large views.
set(HALCYRA_ICO_SIZES 16 24 32 48 256)
