# Reads the verbose log of one ctest run (ctest -V: every line of test N prefixed "N: ") and
# prints what ran: first "PASSED SKIPPED FAILED", counting the cases of each GoogleTest program
# and every other test program as one, then one line per skipped case with its reason.
function skip_line(name, reason) {
  skipped_lines[++skipped_count] = "    skipped: " name (reason == "" ? "" : " (" reason ")")
}
{
  sub(/\r$/, "")
}
match($0, /^[0-9]+: /) {
  id = substr($0, 1, RLENGTH - 2)
  body = substr($0, RLENGTH + 1)
  if (want_reason[id]) {
    reason[id] = body
    want_reason[id] = 0
  }
  if (body ~ /: Skipped$/) {
    want_reason[id] = 1
    reason[id] = ""
  } else if (match(body, /^\[  PASSED  \] [0-9]+ test/)) {
    split(body, f, " "); passed += f[4]; gtest[id] = 1
  } else if (match(body, /^\[  SKIPPED \] [0-9]+ test/)) {
    split(body, f, " "); skipped += f[4]; gtest[id] = 1
  } else if (match(body, /^\[  FAILED  \] [0-9]+ test/)) {
    split(body, f, " "); failed += f[4]; gtest[id] = 1; gtest_failed[id] = 1
  } else if (body ~ /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/) {
    split(body, f, " "); skip_line(f[4], reason[id]); reason[id] = ""
  } else if (body ~ /^SKIP \[/) {
    # A program of its own checks (the Wine dialog test) that leaves a case out.
    skipped++; skip_line(substr(body, 6), "")
  }
  next
}
match($0, /Test +#[0-9]+: /) {
  head = substr($0, RSTART, RLENGTH)
  n = head; sub(/^Test +#/, "", n); sub(/: $/, "", n)
  rest = substr($0, RSTART + RLENGTH)
  split(rest, f, " ")
  name[n] = f[1]
  if (rest ~ /Passed/) result[n] = "passed"
  else if (rest ~ /Not Run|Skipped/) result[n] = "skipped"
  else result[n] = "failed"
}
END {
  for (n in result) {
    if (result[n] == "skipped") { skipped++; skip_line(name[n], "not run") }
    else if (!gtest[n]) { if (result[n] == "passed") passed++; else failed++ }
    else if (result[n] == "failed" && !gtest_failed[n]) failed++  # ended before its summary
  }
  printf "%d %d %d\n", passed, skipped, failed
  for (i = 1; i <= skipped_count; i++) print skipped_lines[i]
}
