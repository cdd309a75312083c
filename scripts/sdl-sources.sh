# Sourced by the scripts that build their own SDL (the Windows package, the
# web page): the SDL2 and SDL2_image releases they build, and where their
# sources come from. After `find_sdl_sources <project root>`:
#
#   sdl2_version, sdl2_image_version   the releases;
#   sdl2_source, sdl2_image_source     TILEBLOOM_SDL2_SOURCE and
#       TILEBLOOM_SDL2_IMAGE_SOURCE when they are set; otherwise the release
#       tarballs in ../shared/vendor beside the project root (or beside the
#       local checkout this one was cloned from) when they are there;
#       otherwise empty, and the build clones the release tags.

sdl2_version=2.26.5
sdl2_image_version=2.6.3

find_sdl_sources() {
    local root=$1 vendor origin
    # The copies of SDL's sources sit in ../shared/vendor beside the project;
    # in a clone of a local checkout, beside the checkout it was cloned from.
    vendor=$root/../shared/vendor
    origin=$(git -C "$root" remote get-url origin 2> /dev/null || true)
    if [ ! -d "$vendor" ] && [ -d "$origin" ]; then
        vendor=$(cd "$origin" && pwd)/../shared/vendor
    fi
    sdl2_source=${TILEBLOOM_SDL2_SOURCE:-}
    sdl2_image_source=${TILEBLOOM_SDL2_IMAGE_SOURCE:-}
    if [ -z "$sdl2_source" ] && [ -f "$vendor/SDL2-$sdl2_version.tar.xz" ]; then
        sdl2_source=$vendor/SDL2-$sdl2_version.tar.xz
    fi
    if [ -z "$sdl2_image_source" ] && [ -f "$vendor/SDL2_image-$sdl2_image_version.tar.xz" ]; then
        sdl2_image_source=$vendor/SDL2_image-$sdl2_image_version.tar.xz
    fi
}
