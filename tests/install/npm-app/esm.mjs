import { convert, converter } from 'tessel-duvu';
await convert(process.argv[2], process.argv[3]);
console.log('converter:', converter().tessel.path, converter().isStandin);
