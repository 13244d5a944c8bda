# Loading the module: the version handshake and the subs it registers.
use strict;
use warnings;
use Test::More;
require XSLoader;

my @subs = qw(constant CreateNewReplicaID SetReplicaID GetIconDirectory SignDB GetServerName
              CopyAllDadid ZKInit ZKTerm ZKDatabaseOpen ZKDatabaseClose ZKFormLocateByName
              ZKDocumentCreate ZKDocumentClose ZKItemPut);

# The subs of the package; "bootstrap" is the loader's own, put there when it loads a module.
sub registered {
    no strict 'refs';
    return grep { $_ ne 'bootstrap' && defined &{"AVInst::$_"} } keys %AVInst::;
}

eval { XSLoader::load('AVInst', '0.02') };
like($@, qr/^AVInst object version 0\.01 does not match bootstrap parameter 0\.02 at /,
     'a bootstrap parameter of another version');
is_deeply([registered()], [], 'nothing registered after a mismatch');

{
    no warnings 'once';
    local $AVInst::XS_VERSION = '0.1';
    eval { XSLoader::load('AVInst') };
    like($@, qr/^AVInst object version 0\.01 does not match \$AVInst::XS_VERSION 0\.1 at /,
         'the package variable XS_VERSION');
}
{
    local $AVInst::VERSION = '1.00';
    eval { XSLoader::load('AVInst') };
    like($@, qr/^AVInst object version 0\.01 does not match \$AVInst::VERSION 1\.00 at /,
         'the package variable VERSION');
}
is_deeply([registered()], [], 'still nothing registered');

ok(eval { require AVInst; 1 }, 'the module loads') or diag $@;
is($AVInst::VERSION, '0.01', 'its version');
is_deeply([sort(registered())], [sort @subs], 'the 15 subs and no other');

done_testing;
