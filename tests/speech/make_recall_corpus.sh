#!/usr/bin/env bash
# Makes the speech corpus of the recall tests and benchmark from the sentence lists beside this script:
# every sentence of recall_sentences_<language>.txt spoken by two espeak-ng voices of that language,
# each as a 16 kHz mono 16-bit WAV file, and OUT/manifest.tsv with one line per file:
#   language <TAB> voice <TAB> file name <TAB> sentence
# Nothing of it is committed; the recall tests run this script into a folder of their own (or use the
# one named by TALLOWIN_RECALL_CORPUS_DIR). A folder whose manifest was made from the same sentence lists
# and voices is left as it is.
#
# Usage: tests/speech/make_recall_corpus.sh OUT      (needs espeak-ng and sox)
set -euo pipefail
OUT=${1:?usage: make_recall_corpus.sh OUT}
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in espeak-ng sox sha256sum flock; do
  command -v "$tool" >/dev/null || { echo "$tool is needed to make the recall corpus" >&2; exit 1; }
done

# Two voices per language: a male and a female variant, two regional forms where espeak-ng has them.
# Mandarin is read through its pinyin: the plain "cmn" voice speaks many characters as their pinyin
# spelled in English ("guang one").
declare -A VOICES=([en]="en+m3 en-us+f3" [es]="es+m3 es-419+f3" [zh]="cmn-latn-pinyin+m3 cmn-latn-pinyin+f3")
LANGUAGES="en es zh"

stamp=$( (for language in $LANGUAGES; do echo "$language ${VOICES[$language]}"; cat "$HERE/recall_sentences_$language.txt"; done) \
  | sha256sum | cut -d' ' -f1)
mkdir -p "$OUT"
# Test processes that run side by side make the folder one after the other.
exec 9>"$OUT/.lock"
flock 9
if [[ -f "$OUT/manifest.tsv" && "$(cat "$OUT/stamp" 2>/dev/null)" == "$stamp" ]]; then
  exit 0
fi
rm -f "$OUT/manifest.tsv" "$OUT/stamp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
manifest="$work/manifest.tsv"
: >"$manifest"
for language in $LANGUAGES; do
  for voice in ${VOICES[$language]}; do
    n=0
    while IFS= read -r sentence || [[ -n "$sentence" ]]; do
      [[ -z "$sentence" ]] && continue
      n=$((n + 1))
      file=$(printf '%s-%s-%03d.wav' "$language" "${voice//+/_}" "$n")
      espeak-ng -v "$voice" -w "$work/spoken.wav" -- "$sentence"
      sox -V1 "$work/spoken.wav" -r 16000 -c 1 -b 16 -e signed-integer "$OUT/$file"
      printf '%s\t%s\t%s\t%s\n' "$language" "$voice" "$file" "$sentence" >>"$manifest"
    done <"$HERE/recall_sentences_$language.txt"
  done
done
# The manifest comes last, so an interrupted run leaves no folder that looks complete.
mv "$manifest" "$OUT/manifest.tsv"
echo "$stamp" >"$OUT/stamp"
