# The installer operations through the module: results and statuses, outputs written back.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use AVInstTest qw(data_directory fixture);
use AVInst;

my $dir = data_directory();
fixture('create', 'trans.vsf', 'Transaction');
is(AVInst::ZKInit(0), 0, 'the library starts');

is(AVInst::CreateNewReplicaID('missing.vsf'), 0x103, 'a missing database: the platform status');
is(AVInst::CreateNewReplicaID('trans.vsf'), 0, 'a new replica id');
is(AVInst::CopyAllDadid('trans.vsf', 'copy.vsf'), 0, 'a whole copy');
is(AVInst::CopyAllDadid('missing.vsf', 'copy2.vsf'), 0x103, 'a copy of nothing');

{
    # SignDB writes its failure to the process's standard output.
    open my $saved, '>&', \*STDOUT or die "dup: $!";
    open STDOUT, '>', "$dir/signdb.out" or die "redirect: $!";
    my $result = AVInst::SignDB('missing.vsf');
    open STDOUT, '>&', $saved or die "restore: $!";
    is($result, 0x103, 'signing a missing database');
    open my $in, '<', "$dir/signdb.out" or die;
    my $out = do { local $/; <$in> };
    like($out, qr/\AError: missing\.vsf\n  Error Msg: \S.*\n\z/, 'its two lines');
}

is(AVInst::SetReplicaID('Server Nine/Org', 'local.vsf', 'avmtran.vsf'), -5,
   'an unknown server cannot be reached');

my $icons = 'left over';
is(AVInst::GetIconDirectory('Server One/Org', $icons), -3, 'no address book');
is($icons, '', 'the output holds what the operation wrote');

is(AVInst::ZKTerm(0), 0, 'the library ends');
done_testing;
