#!/usr/bin/env bash
# Makes a folder of PDF documents of many makers and structures for bench_pdf_securing: the PDF
# manuals of the installed documentation packages (scripts/install-deps.sh), and of a few of them
# qpdf's transforms (object streams made or taken apart, the QDF form, linearized), each a
# structure of its own.
#
# Usage: make-pdf-corpus.sh FOLDER [COUNT]
#   COUNT  documents taken from the packages (default 60), spread evenly over their sizes from the
#          smallest to the largest; each of the five smallest gets its transforms as well
set -euo pipefail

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
  fi
done
echo "$(find "$folder" -name '*.pdf' | wc -l) PDF documents in $folder"
