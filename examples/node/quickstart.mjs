import { convert } from 'tessel-duvu';

await convert('in.bin', 'out.bin', { VideoWidth: 1920 },
              { overwrite: true, onProgress: (percent) => console.log(`${percent}%`) });
console.log('converted in.bin into out.bin');
