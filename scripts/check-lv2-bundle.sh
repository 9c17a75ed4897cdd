#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle files against the installed LV2 schemas.
# JUCE's generated TTL carries a few known faults; those are allowed, any other
# error fails the check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-$root/build/Tamborix_artefacts/Release/LV2/Tamborix.lv2}
uri=${TAMBORIX_LV2_URI:-urn:tamborix:tamborix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$bundle/manifest.ttl" ] || { echo "lv2-bundle: no bundle at $bundle"; exit 1; }

lv2_validate "$bundle"/*.ttl >"$work/out" 2>&1 || true

# One line per error: message | subject | predicate | object, with blank-node
# names (which change between runs) written as _.
awk '
  function flush() { if (record != "") print record; record = "" }
  /^error: / { flush(); record = substr($0, 8); next }
  /^[ \t]+[^ \t]/ && record != "" { field = $0; sub(/^[ \t]+/, "", field); if (field ~ /^b[0-9]+$/) field = "_"; record = record " | " field; next }
  /^$/ { next }
  { flush() }
  END { flush() }
' "$work/out" | sort >"$work/errors"

lv2=http://lv2plug.in/ns/lv2core
doap=http://usefulinc.com/ns/doap
{
  echo "Subject not in domain <$doap#Project> | $uri | $doap#maintainer | _"
  echo "Subject not in domain <$doap#Project> | $uri | $doap#release | _"
  echo "Object not in range <$lv2#ExtensionData> | $uri:UI | $lv2#extensionData | http://lv2plug.in/ns/extensions/ui#noUserResize"
  echo "Object not in range <$lv2#Feature> | $uri:UI | $lv2#optionalFeature | http://lv2plug.in/ns/ext/options#interface"
  echo "Use of undefined property | _ | $uri:Program | 0"
  echo "Property <$uri:Program> has no label | _ | $uri:Program | 0"
  # JUCE also marks its switch parameters with port properties, which the
  # schema reserves for ports: allowed for the parameters the bundle declares.
  awk -v uri="$uri" -v lv2="$lv2" '
    /^plug:[A-Za-z0-9_]+$/ { name = substr($1, 6) }
    /^$/ { name = "" }
    name != "" && /lv2:portProperty/ {
      for (i = 1; i <= NF; i++)
        if ($i ~ /^lv2:(toggled|enumeration)$/)
          print "Subject not in domain <" lv2 "#Port> | " uri ":" name " | " lv2 "#portProperty | " lv2 "#" substr($i, 5)
    }' "$bundle/dsp.ttl"
} | sort >"$work/allowed"

reported=$(sed -n 's/^Found \([0-9]*\) errors.*/\1/p' "$work/out")
if [ -z "$reported" ] && ! grep -q "restrictions" "$work/out"; then
  echo "lv2-bundle: lv2_validate gave no verdict:"; cat "$work/out"; exit 1
fi
parsed=$(wc -l <"$work/errors")
if [ "${reported:-0}" -ne "$parsed" ]; then
  echo "lv2-bundle: lv2_validate reported ${reported:-0} errors but $parsed were read:"; cat "$work/out"; exit 1
fi

unexpected=$(comm -23 "$work/errors" "$work/allowed")
repeated=$(uniq -d "$work/errors")
if [ -n "$unexpected" ] || [ -n "$repeated" ]; then
  echo "lv2-bundle: errors beyond JUCE's known ones:"
  printf '%s\n' "$unexpected" "$repeated" | sed '/^$/d'
  exit 1
fi
echo "lv2-bundle: valid apart from JUCE's $parsed known errors"
