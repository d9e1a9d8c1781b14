const tessel = require('tessel-duvu');
tessel.convert(process.argv[2], process.argv[3]).then(() => {
  console.log('library:', tessel.load().path);
  console.log('converter:', tessel.converter().tessel.path, tessel.converter().isStandin);
});
