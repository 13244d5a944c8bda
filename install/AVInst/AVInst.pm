package AVInst;

# Installer operations and the library calls the installer's scripts need. Start the library
# with AVInst::ZKInit before the first operation and end it with AVInst::ZKTerm after the last.

use strict;
use warnings;

our $VERSION = '0.01';

require XSLoader;
XSLoader::load('AVInst', $VERSION);

1;
