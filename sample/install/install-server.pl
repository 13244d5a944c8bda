#!/usr/bin/perl
# The UNIX installer's step on a new server, through the module AVInst: local design replicas of
# an existing server's transaction database and of its template "avmtrans.vtf", both signed with
# the new server's ID, and the existing server's icon directory read from the address book. Run
# with the new server's settings (VANTRA_INI) and the module on perl's path:
#   perl -I BUILD/install/AVInst/blib/lib -I BUILD/install/AVInst/blib/arch \
#       install-server.pl EXISTING-SERVER [TRANSACTION-DATABASE]
# TRANSACTION-DATABASE is the file name of the transaction database on the existing server and
# of its local replica (default "trans.vsf"). Prints what it did; exits 1 after a failure.
use strict;
use warnings;
use AVInst;

@ARGV == 1 || @ARGV == 2 or die "usage: install-server.pl EXISTING-SERVER [TRANSACTION-DATABASE]\n";
my ($server, $trans) = (@ARGV, 'trans.vsf');

my $status = AVInst::ZKInit(0);
die "The library could not be started (status $status)\n" if $status != 0;

my $failed = 0;
sub step {
    my ($what, $result) = @_;
    printf "%-48s %s\n", $what, $result == 0 ? 'done' : "failed ($result)";
    $failed = 1 if $result != 0;
    return $result == 0;
}

my $me = '';
if (step('the ID in use', AVInst::GetServerName($me))) {
    print "  this server: $me\n";
}
if (step("replicas of $trans and avmtrans.vtf from $server",
         AVInst::SetReplicaID($server, $trans, $trans))) {
    step("signing the design of $_", AVInst::SignDB($_)) for 'avmtrans.vtf', $trans;
}
my $icons = '';
if (step("the icon directory of $server", AVInst::GetIconDirectory($server, $icons))) {
    print "  icon directory: $icons\n";
}

AVInst::ZKTerm(0);
exit $failed;
