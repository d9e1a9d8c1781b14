# Convert with two members changed, replacing an existing output.
build/tools/tessel-convert convert README.md README.cli.copy --set VideoWidth=1920 --set VideoHeight=1080 --force
# Unite two files into a third.
build/tools/tessel-convert unite README.md README.cli.copy README.cli.twice --force
# Progress as JSON lines on standard output, for scripts; the last line tells the outcome.
build/tools/tessel-convert convert README.md README.cli.copy --force --progress=json | tail -n 1
# A refusal names the file and the reason, with exit status 2.
build/tools/tessel-convert convert missing.bin out.bin || echo "exit status $?"
