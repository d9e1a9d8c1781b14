import tessel_duvu

with tessel_duvu.convert("in.bin", "out.bin", VideoWidth=1920, overwrite=True) as task:
    task.wait(on_progress=lambda percent: print(f"{percent:.0f}%"))
print("converted in.bin into out.bin")
