# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Sourced (`. scripts/debian-chroot.sh`) by the scripts that build and test
# the Debian package: a scratch view of a cached Debian root
# (scripts/debian-root.sh), entered with chroot. The view is an overlay: whatever is done in it goes to the scratch
# folder, and the cached root stays as it was made (where the scratch folder
# cannot hold an overlay's upper layer, on an overlay itself, the view is a
# copy of the root). /proc, /sys, /dev and /dev/pts are mounted in it, and
# the archive's downloads are kept in a cache of their own across runs. The
# scratch folder is bound onto itself and made private first, so that the
# view's mounts reach no other mount namespace; that needs no mount at /,
# and works in a chroot too. Needs root.
#
#   debian_chroot_open VIEW CACHED_ROOT SUITE  makes VIEW/root, the root to chroot into
#   debian_chroot VIEW COMMAND...              runs COMMAND in it, with a clean environment
#   debian_chroot_close VIEW                   unmounts everything and removes VIEW
#
# A script that opens views sets `trap debian_chroot_close_all EXIT`, so that
# every exit, a failure or an interruption included, unmounts them.

debian_chroot_views=()

# The mount points at or under a folder, deepest first (from /proc/self/mounts,
# whose fields write a space as \040).
debian_chroot_mounts_under() {
    local dir=$1 point
    while read -r _ point _; do
        point=$(printf '%b' "$point")
        case "$point" in "$dir" | "$dir"/*) echo "$point" ;; esac
    done < /proc/self/mounts | sort -r
}

# Unmounts everything at or under a folder, and removes the folder if nothing
# is left mounted there (never reaching into a mount).
debian_chroot_remove() {
    local dir=$1 point link pid
    [ -e "$dir" ] || return 0
    # Whatever still runs in a root there would keep its mounts busy.
    for link in /proc/[0-9]*/root; do
        case "$(readlink "$link" 2> /dev/null)" in
            "$dir"/*)
                pid=${link#/proc/}
                kill -KILL "${pid%/root}" 2> /dev/null || true
                ;;
        esac
    done
    while read -r point; do
        umount "$point" 2> /dev/null || umount --lazy "$point"
    done < <(debian_chroot_mounts_under "$dir")
    if [ -n "$(debian_chroot_mounts_under "$dir")" ]; then
        echo "Still mounted under $dir, left in place:" >&2
        debian_chroot_mounts_under "$dir" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir"
}

debian_chroot_open() {
    local view=$1 cached=$2 suite=$3
    if [ "$(id -u)" -ne 0 ]; then
        echo "The Debian package is built and tested in chroots: run this as root." >&2
        return 1
    fi
    debian_chroot_remove "$view" || return 1
    mkdir -p "$view"
    debian_chroot_views+=("$view")
    mount --bind "$view" "$view" || return 1
    mount --make-private "$view" || return 1
    mkdir -p "$view/upper" "$view/work" "$view/root"
    local root=$view/root
    if ! mount -t overlay overlay -o "lowerdir=$cached,upperdir=$view/upper,workdir=$view/work" "$root" \
               2> /dev/null; then
        echo "No overlay on $view: the root is copied" >&2
        cp -a "$cached/." "$root/" || return 1
    fi
    mount -t proc proc "$root/proc" || return 1
    mount -t sysfs sysfs "$root/sys" || return 1
    # A bind stays in its source's peer group: /dev's bind is made private
    # before /dev/pts goes on it, or that mount would reach the /dev of
    # every peer (a chroot's own /dev, where / is shared), and stay there.
    mount --bind /dev "$root/dev" || return 1
    mount --make-private "$root/dev" || return 1
    mount --bind /dev/pts "$root/dev/pts" || return 1
    # The packages apt downloads, kept for the next run of the same suite.
    local archives
    archives=${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/apt-archives/$suite-$(dpkg --print-architecture)
    mkdir -p "$archives/partial"
    mount --bind "$archives" "$root/var/cache/apt/archives" || return 1
    # The other binds keep their sources' propagation too: none of the
    # view's mounts is shared with anything outside it.
    mount --make-rprivate "$root" || return 1
    cp /etc/resolv.conf "$root/etc/resolv.conf"
}

debian_chroot() {
    local view=$1
    shift
    chroot "$view/root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

debian_chroot_close() {
    debian_chroot_remove "$1"
}

debian_chroot_close_all() {
    local view status=0
    for view in ${debian_chroot_views[@]+"${debian_chroot_views[@]}"}; do
        debian_chroot_close "$view" || status=1
    done
    debian_chroot_views=()
    return $status
}
