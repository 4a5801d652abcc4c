# What the phone needs beyond the C++ library: libpng (and zlib under it) for pictures and
# screenshots, FreeType for the texts on the screen.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
target_link_libraries(phone PRIVATE PNG::PNG ZLIB::ZLIB Freetype::Freetype)
