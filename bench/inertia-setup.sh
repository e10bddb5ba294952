# Sourced by the inertia benches (inertia-shape.sh, inertia-residual.sh): the plugin measured
# (the bench's first argument, else this build's), the renderer, the footage and a scratch
# folder that goes when the bench ends.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plugin=${1:-$root/build/linux/QelPapertwine.so}
render=$root/build/linux/tools/render/qp-render
footage=$("$root/tools/install-deps.sh" --footage)/footage
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
