// A typed ES-module caller of the binding: must type-check, and the
// mistakes marked below must be refused.
import tessel, { convert, startConversion, unite, TesselError, TesselPathError, type Progress } from 'tessel-duvu';

export async function run(controller: AbortController): Promise<number> {
  await convert('in.bin', new URL('file:///tmp/out.bin'), { VideoWidth: 1920, AudioBitrate: 128_000n }, {
    onProgress: (percent: number) => console.log(percent),
    signal: controller.signal,
    pollMs: 50,
    overwrite: true,
  });
  await using task = startConversion('in.bin', 'out.bin');
  const id: bigint = task.id;
  for await (const state of task.watch({ pollMs: 10 })) {
    const seen: Progress = state;
    console.log(id, seen.percent, seen.errorCode);
  }
  await unite('a.bin', 'b.bin', 'ab.bin');
  tessel.saveFrameRaw(0, 1, 0.5);
  try {
    await tessel.convert('in.bin', 'out.bin');
  } catch (error) {
    if (error instanceof TesselError) return error.code + error.entryPoint.length + (error.source ?? '').length;
    if (error instanceof TesselPathError) return error.path.length;
  }
  // @ts-expect-error an unknown member
  await convert('in.bin', 'out.bin', { VideoWidht: 1920 });
  // @ts-expect-error a member is an integer, not a string
  await convert('in.bin', 'out.bin', { VideoWidth: '1920' });
  // @ts-expect-error unite takes three paths
  await unite('a.bin', 'b.bin');
  return tessel.codes.OK;
}
