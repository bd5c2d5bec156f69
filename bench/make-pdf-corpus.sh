#!/usr/bin/env bash
# Makes a folder of PDF documents of many makers and structures for bench_pdf_securing: the PDF
# manuals of the installed documentation packages (scripts/install-deps.sh), one of every maker
# they hold besides, and of a few of them qpdf's transforms (object streams made or taken apart,
# the QDF form, linearized) and an incremental update made by hand, each a structure of its own.
#
# Usage: make-pdf-corpus.sh FOLDER [COUNT]
#   COUNT  documents taken from the packages (default 60), spread evenly over their sizes from the
#          smallest to the largest; each of the five smallest gets its transforms as well
set -euo pipefail

# An incremental update appended by hand: a new document information dictionary (a new object)
# takes the place of the old one, which the update's table marks free, so the old one's text must
# not reach a copy. The update's table is a classic one, whatever the document's own.
update_by_hand() {
  local in="$1" out="$2" trailer size root info prev at xref
  trailer="$(qpdf --show-object=trailer "$in" 2>/dev/null)" || return 0
  size="$(sed -n 's/.*\/Size \([0-9]*\).*/\1/p' <<<"$trailer" | head -1)"
  root="$(sed -n 's/.*\/Root \([0-9]* [0-9]*\) R.*/\1/p' <<<"$trailer" | head -1)"
  info="$(sed -n 's/.*\/Info \([0-9]* [0-9]*\) R.*/\1/p' <<<"$trailer" | head -1)"
  prev="$(tail -c 2048 "$in" | tr '\r' '\n' | grep -a -A1 '^startxref' | tail -1 | tr -dc '0-9')"
  [ -n "$size" ] && [ -n "$root" ] && [ -n "$prev" ] || return 0
  cp "$in" "$out"
  printf '\n' >>"$out"
  at="$(stat -c %s "$out")"
  printf '%s 0 obj\n<< /Title (Updated by hand) /Producer (make-pdf-corpus.sh) >>\nendobj\n' "$size" >>"$out"
  xref="$(stat -c %s "$out")"
  {
    printf 'xref\n'
    if [ -n "$info" ]; then
      read -r number generation <<<"$info"
      printf '%s 1\n%010d %05d f \n' "$number" 0 $((generation + 1))
    fi
    printf '%s 1\n%010d 00000 n \n' "$size" "$at"
    printf 'trailer\n<< /Size %s /Root %s R /Info %s 0 R /Prev %s >>\nstartxref\n%s\n%%%%EOF\n' \
      $((size + 1)) "$root" "$size" "$prev" "$xref"
  } >>"$out"
}

folder="${1:?usage: make-pdf-corpus.sh FOLDER [COUNT]}"
count="${2:-60}"
mkdir -p "$folder/packages" "$folder/transformed"

# The packages' manuals by size (compressed ones unpacked), COUNT of them spread over the sizes.
mapfile -t all < <(find /usr/share/doc /usr/share/R/doc -type f \( -name '*.pdf' -o -name '*.pdf.gz' \) \
  -printf '%s %p\n' 2>/dev/null | sort -n | cut -d' ' -f2-)
manuals=()
for ((i = 0; i < count && i < ${#all[@]}; i++)); do
  if [ "$count" -ge "${#all[@]}" ]; then manuals+=("${all[$i]}"); else manuals+=("${all[$((count > 1 ? i * (${#all[@]} - 1) / (count - 1) : 0))]}"); fi
done
# One manual of every maker (its producer's name without version numbers) not among them yet.
declare -A makers=()
for manual in "${manuals[@]}"; do
  [[ "$manual" == *.gz ]] && continue
  makers["$(pdfinfo "$manual" 2>/dev/null | sed -n 's/^Producer: *//p' | tr -d '0-9.' | cut -c1-30)"]=1
done
for manual in "${all[@]}"; do
  [[ "$manual" == *.gz ]] && continue
  maker="$(pdfinfo "$manual" 2>/dev/null | sed -n 's/^Producer: *//p' | tr -d '0-9.' | cut -c1-30)"
  [ -n "${makers[$maker]+x}" ] && continue
  makers["$maker"]=1
  manuals+=("$manual")
done
if [ ${#manuals[@]} -eq 0 ]; then
  echo "no PDF manuals found: install the documentation packages (scripts/install-deps.sh)" >&2
  exit 1
fi

n=0
for manual in "${manuals[@]}"; do
  n=$((n + 1))
  name="$(printf '%03d' "$n")-$(basename "$(dirname "$manual")")-$(basename "$manual" .gz)"
  target="$folder/packages/$name"
  if [[ "$manual" == *.gz ]]; then gzip -dc "$manual" >"$target"; else cp "$manual" "$target"; fi
  if [ "$(head -c 5 "$target")" != "%PDF-" ]; then
    rm -f "$target"
    continue
  fi
  if [ "$n" -le 5 ]; then
    base="$folder/transformed/${name%.pdf}"
    # qpdf exits with 3 on warnings; the document is written all the same.
    qpdf --object-streams=generate "$target" "$base-objstm.pdf" || [ $? -eq 3 ]
    qpdf --object-streams=disable "$target" "$base-plain.pdf" || [ $? -eq 3 ]
    qpdf --qdf "$target" "$base-qdf.pdf" || [ $? -eq 3 ]
    qpdf --linearize "$target" "$base-linearized.pdf" || [ $? -eq 3 ]
    update_by_hand "$target" "$base-updated.pdf"
    update_by_hand "$base-objstm.pdf" "$base-objstm-updated.pdf"
  fi
done
echo "$(find "$folder" -name '*.pdf' | wc -l) PDF documents in $folder"
