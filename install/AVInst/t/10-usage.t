# Every sub dies with its usage text when called with one argument too few or too many, and calls
# nothing then.
use strict;
use warnings;
use Test::More;
use AVInst;

my %usage = (
    constant           => 'name,arg',
    CreateNewReplicaID => 'dbname',
    SetReplicaID       => 'szServerName,szLocalTrans,szVsfName',
    GetIconDirectory   => 'szServerName,szIconPath',
    SignDB             => 'dbname',
    GetServerName      => 'server_name',
    CopyAllDadid       => 'src,dest',
    ZKInit             => 'flags',
    ZKTerm             => 'flags',
    ZKDatabaseOpen     => 'server,filepath,open_flags,dbhandle',
    ZKDatabaseClose    => 'dbhandle,write_flags',
    ZKFormLocateByName => 'dbhandle,formname',
    ZKDocumentCreate   => 'dbhandle,formid,dochandle',
    ZKDocumentClose    => 'dochandle,flags',
    ZKItemPut          => 'dochandle,itemname,item_type,buffer_length,buffer_type,buffer,flags',
);

for my $sub (sort keys %usage) {
    my @names = split /,/, $usage{$sub};
    my $count = @names;
    my $code = \&{"AVInst::$sub"};
    for my $n ($count - 1, $count + 1) {
        my @args = ('x') x $n;
        eval { $code->(@args) };
        like($@, qr/^\QUsage: AVInst::$sub($usage{$sub})\E at /, "$sub with $n arguments");
    }
}

done_testing;
