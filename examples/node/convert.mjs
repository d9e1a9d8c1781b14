// node convert.mjs SOURCE DESTINATION [--force]
//
// Converts SOURCE into DESTINATION with a progress line (Ctrl-C cancels),
// then unites SOURCE and DESTINATION into DESTINATION.twice on a worker
// thread, and tells a failure the library reported from a mistake found
// before the call.
import { convert, unite, TesselError, TesselPathError } from 'tessel-duvu';

const force = process.argv.includes('--force');
const [source, destination] = process.argv.slice(2).filter((arg) => arg !== '--force');
if (destination === undefined) {
  console.error('usage: node convert.mjs SOURCE DESTINATION [--force]');
  process.exit(2);
}

const controller = new AbortController();
process.once('SIGINT', () => controller.abort());
try {
  await convert(source, destination, { VideoWidth: 1920, VideoHeight: 1080 }, {
    overwrite: force,
    signal: controller.signal,
    onProgress: (percent) => process.stdout.write(`\r${source}: ${percent.toFixed(1)} %`),
  });
  console.log(`\nconverted ${source} into ${destination}`);
  await unite(source, destination, `${destination}.twice`, { overwrite: force });
  console.log(`united ${source} and ${destination} into ${destination}.twice`);
} catch (error) {
  if (error instanceof TesselError) {
    console.error(`\nthe library reported ${error.code} from ${error.entryPoint}: ${error.message}`);
  } else if (error instanceof TesselPathError) {
    console.error(`\nrefused before the call: ${error.message}`);
  } else {
    console.error(`\n${error.message}`);
  }
  process.exitCode = 1;
}
