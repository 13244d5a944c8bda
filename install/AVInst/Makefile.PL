# Builds the module the Perl way, against a CMake build of the libraries:
#   perl Makefile.PL && make && make test
# ARCHIVON_BUILD names that build (default: build/ at the top of the source tree), which holds
# libavzapi, libvantra, the installer operations (libavinstsub.a) and the tests' helper program.
use strict;
use warnings;
use Config;
use Cwd qw(abs_path);
use File::Basename qw(dirname);
use ExtUtils::MakeMaker;

my $here   = dirname(abs_path(__FILE__));
my $source = $ENV{ARCHIVON_SOURCE} || abs_path("$here/../..");
my $build  = abs_path($ENV{ARCHIVON_BUILD} || "$source/build");
my $unit   = "$build/install/AVInst";
die "No build of the libraries at $build: build it with CMake first\n"
    unless defined $build && -e "$unit/libavinstsub.a";

my $fixture = "$unit/avinst_fixture";

WriteMakefile(
    NAME         => 'AVInst',
    VERSION_FROM => 'AVInst.pm',
    XS_VERSION   => '0.01',
    PM           => { 'AVInst.pm' => '$(INST_LIB)/AVInst.pm' },
    XS           => {},
    C            => ['avinst_glue.c'],
    OBJECT       => 'avinst_glue$(OBJ_EXT)',
    INC          => "-I$source/install/AVInst -I$source/avzapi/include -I$source/vantra/include",
    MYEXTLIB     => "$unit/libavinstsub.a",
    LIBS         => ["-L$build/avzapi -L$build/vantra -lavzapi -lvantra -lstdc++"],
    LDDLFLAGS    => "$Config{lddlflags} -Wl,-rpath,$build/avzapi -Wl,-rpath,$build/vantra",
    clean        => { FILES => 'avinst_glue$(OBJ_EXT)' },
);

# The tests find the helper program of the same build.
package MY;
sub test_via_harness {
    my ($self, $perl, $tests) = @_;
    return "\tAVINST_FIXTURE=\"$fixture\" " . $self->SUPER::test_via_harness($perl, $tests);
}
