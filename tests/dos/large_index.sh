# Large indexes for the DOSBox tests, made at test time from NoteTaker files that the project's
# database writer writes, indexed by palmdex-cli. Sourced, not run.
#
#   make_large_index DBWRITER CLI DIR RECORDS FILES FILLER_EVERY
#     Writes FILES NoteTaker files of RECORDS records in all into DIR/src/_dat and builds their
#     index into DIR (palmdex.xdb, palmdex.ydb). Record R is titled "Record R" (five digits) and
#     holds its tag word (tag_word R) and 24 words of six letters from a fixed pseudo-random
#     sequence (the same index on every host); every FILLER_EVERY-th record (0: none) also 58,000
#     bytes of dots in lines of 60, which hold no word: the record text file grows by megabytes
#     while the word index grows with the records.
#   tag_word R       TAG and R in five letters A..Z (record 27: TAGAAABB), the one word of record R
#                    that no other record holds
#   tag_keys R       the key names that type it ("t a g a a a b b")
tag_word() {
  local r="$1" letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ tag="" k
  for ((k = 0; k < 5; k++)); do
    tag="${letters:r % 26:1}$tag"
    r=$((r / 26))
  done
  echo "TAG$tag"
}

tag_keys() { tag_word "$1" | tr 'A-Z' 'a-z' | sed 's/./& /g; s/ $//'; }

make_large_index() {
  local dbwriter="$1" cli="$2" dir="$3" records="$4" files="$5" filler_every="$6"
  local src="$dir/src" f
  mkdir -p "$src/_dat"
  for ((f = 0; f < files; f++)); do
    awk -v first=$((f * records / files)) -v end=$(((f + 1) * records / files)) \
      -v filler_every="$filler_every" '
      # Park and Miller: every product stays exact in a double, so every awk gives the same.
      function next_random() { seed = (seed * 16807) % 2147483647; return seed }
      function word(   w, k) {
        w = ""
        for (k = 0; k < 6; k++) w = w substr(letters, next_random() % 26 + 1, 1)
        return w
      }
      function tag(r,   t, k) {
        t = ""
        for (k = 0; k < 5; k++) { t = substr(letters, r % 26 + 1, 1) t; r = int(r / 26) }
        return "TAG" t
      }
      BEGIN {
        letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        line = ""
        for (k = 0; k < 58; k++) line = line "."
        filler = ""
        for (k = 0; k < 1000; k++) filler = filler "\\r\\n" line
        print "database ndb"
        print "stamp 1995-03-07 09:15"
        for (r = first; r < end; r++) {
          seed = r + 1
          for (k = 0; k < 10; k++) next_random()
          text = tag(r)
          for (k = 0; k < 24; k++) text = text (k % 8 == 0 ? "\\r\\n" : " ") word()
          if (filler_every > 0 && r % filler_every == filler_every - 1) text = text filler
          printf "record \"Record %05d\" \"%s\" \"\"\n", r, text
        }
      }' > "$src/large$f.txt"
    "$dbwriter" "$src/large$f.txt" "$src/_dat/LARGE$f.NDB"
  done
  # The patterns without a file (.adb, .pdb, .gdb) are reported on stderr: kept in the log.
  "$cli" -C "$dir" --drive "C=$src" build > "$src/build.log" 2>&1 || {
    cat "$src/build.log" >&2
    return 1
  }
}
