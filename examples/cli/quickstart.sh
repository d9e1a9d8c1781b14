printf 'some media' > in.bin
build/tools/tessel-convert convert in.bin out.bin --set VideoWidth=1920 --force
