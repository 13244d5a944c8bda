package AVInstTest;

# Test support of the module's tests: a fresh data directory with its own settings file (this
# server "CN=Server One/O=Org", which is also the ID in use), and the helper program
# avinst_fixture (AVINST_FIXTURE names it) that makes databases and reads documents back.

use strict;
use warnings;
use Exporter 'import';
use File::Temp ();
use Test::More ();

our @EXPORT_OK = qw(data_directory fixture fixture_output);

my $dir;

sub data_directory {
    return $dir if defined $dir;
    $dir = File::Temp::tempdir('avinst-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    mkdir "$dir/data" or die "mkdir: $!";
    open my $ini, '>', "$dir/VANTRA.INI" or die "VANTRA.INI: $!";
    print {$ini} "Directory=$dir/data\nServerName=CN=Server One/O=Org\n";
    close $ini;
    $ENV{VANTRA_INI} = "$dir/VANTRA.INI";
    return $dir;
}

sub fixture_program {
    my $program = $ENV{AVINST_FIXTURE};
    Test::More::plan(skip_all => 'AVINST_FIXTURE does not name the fixture program')
        unless defined $program && -x $program;
    return $program;
}

# Runs the fixture program; dies when it fails.
sub fixture_output {
    my @args = @_;
    my $program = fixture_program();
    data_directory();
    open my $out, '-|', $program, @args or die "$program: $!";
    local $/;
    my $text = <$out>;
    close $out or die "$program @args failed: $?";
    return defined $text ? $text : '';
}

sub fixture { fixture_output(@_); return }

1;
