# The constants of the library by name, with $! telling what the name is.
use strict;
use warnings;
use Test::More;
use Errno qw(ENOENT EINVAL);
use AVInst;

my @cases = (
    ['ZKDBLISTF_RECURSIVE',   8192,       0],
    ['ZKFAIL_END_OF_DATA',    2147483911, 0],
    ['ZKINDEXDOCID_CATEGORY', 4294967295, 0],
    ['ZKSUCCESS',             0,          0],
    ['ZKFUNC_INCL',           0,          ENOENT],
    ['ZKVANTRA_INCL',         0,          ENOENT],
    ['ZKTYPE_TEXT',           0,          EINVAL],
    ['zkdblistf_recursive',   0,          EINVAL],
    ['ZKDBLISTF_RECURSIV',    0,          EINVAL],
    ['',                      0,          EINVAL],
);
for my $case (@cases) {
    my ($name, $value, $errno) = @$case;
    $! = 99;
    my $got = AVInst::constant($name, 5);
    my $error = $! + 0;
    is($got, $value, "$name value");
    is($error, $errno, "$name \$!");
}
is(AVInst::constant('ZKFAIL_END_OF_DATA', 0), 0x80000107, 'a status keeps all 32 bits');

done_testing;
