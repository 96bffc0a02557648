#!/usr/bin/env bash
# The browser build's GL bridge compiles what it carries over and refuses the rest: each immediate-mode
# call it does not bridge must fail to compile with emscripten, or a scene using it would draw garbage
# in the browser only. Compiles snippets with em++ -fsyntax-only against the sources' show/display/gl.h.
#   gl_bridge_test.sh SOURCE_DIR
set -uo pipefail
src=${1:?usage: gl_bridge_test.sh SOURCE_DIR}
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
command -v em++ >/dev/null || { echo "no em++ (scripts/deps web installs it)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Compiles the body of a function drawing between glBegin and glEnd; prints em++'s verdict.
compile() {
  printf '#include "display/gl.h"\nvoid draw() {\n  glBegin(GL_QUADS);\n  %s\n  glEnd();\n}\n' "$1" >"$scratch/t.cpp"
  em++ -std=c++20 -fsyntax-only -Wall -Werror -I"$src/show" "$scratch/t.cpp" >"$scratch/log" 2>&1
}

failures=0
# What the scenes use and the float forms the bridge replays faithfully.
bridged=(
  'glColor4f(1.0f, 0.0f, 0.0f, 1.0f); glTexCoord2f(0.0f, 1.0f); glVertex3f(0.0f, 0.0f, 0.0f);'
  'glColor3f(1.0f, 0.0f, 0.0f); glTexCoord3f(0.0f, 1.0f, 0.0f); glVertex2f(0.0f, 0.0f);'
)
for body in "${bridged[@]}"; do
  if ! compile "$body"; then
    echo "FAIL: the bridge refuses: $body"; cat "$scratch/log"; failures=$((failures + 1))
  fi
done
# A colour, coordinate or vertex the bridge does not hold and replay, and the attributes it has no
# stream for: each must be a compile error naming the call.
refused=(
  'glColor4ub(255, 0, 0, 255);' 'glColor3ub(255, 0, 0);' 'glColor3d(1.0, 0.0, 0.0);' 'glColor4fv(nullptr);'
  'glVertex2i(0, 0);' 'glVertex3d(0.0, 0.0, 0.0);' 'glVertex3fv(nullptr);' 'glVertex4f(0.0f, 0.0f, 0.0f, 1.0f);'
  'glTexCoord2d(0.0, 0.0);' 'glTexCoord2fv(nullptr);' 'glNormal3f(0.0f, 0.0f, 1.0f);'
  'glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 0.0f);' 'glMaterialf(GL_FRONT, GL_SHININESS, 1.0f);'
  'glRectf(0.0f, 0.0f, 1.0f, 1.0f);'
)
for body in "${refused[@]}"; do
  call=${body%%(*}
  if compile "$body"; then
    echo "FAIL: compiles in the browser build, unbridged: $body"; failures=$((failures + 1))
  elif ! grep -q "poisoned" "$scratch/log"; then
    echo "FAIL: $call fails for another reason than the bridge's refusal:"; cat "$scratch/log"; failures=$((failures + 1))
  fi
done
echo "${#bridged[@]} bridged and ${#refused[@]} refused snippets, $failures failures"
[ "$failures" -eq 0 ]
