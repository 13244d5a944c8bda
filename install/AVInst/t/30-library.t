# The library wrappers: starting and ending the library, and a document made through the module
# that a program of its own reads back. Outputs land in the caller's scalars, ties included.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use AVInstTest qw(data_directory fixture fixture_output);
use AVInst;

# A scalar that records what is stored into it.
package Recorder {
    sub TIESCALAR { my ($class, $log) = @_; return bless { log => $log, value => 0 }, $class }
    sub FETCH { return $_[0]{value} }
    sub STORE { my ($self, $v) = @_; push @{ $self->{log} }, $v; $self->{value} = $v }
}

my $dir = data_directory();
fixture('create', 'trans.vsf', 'Transaction');

{
    local $ENV{VANTRA_INI} = "$dir/missing/VANTRA.INI";
    is(AVInst::ZKInit(0), 516, 'no settings file: the library status cut to 16 bits');
}
is(AVInst::ZKInit(0), 0, 'the library starts');

my $db = 77;
is(AVInst::ZKDatabaseOpen('', 'missing.vsf', 0, $db), -2147482111,
   'a failed open: the status as a negative number');
is($db, 0, 'the handle variable as the library left it');

my @stored;
tie my $tied, 'Recorder', \@stored;
is(AVInst::ZKDatabaseOpen('', 'trans.vsf', 0, $tied), 0, 'the database opens');
ok($stored[-1] > 0, 'the tied handle variable saw the handle stored');
$db = $tied;

my $form = AVInst::ZKFormLocateByName($db, 'Transaction');
ok($form > 0, 'the form is found');
is(AVInst::ZKFormLocateByName($db, 'None'), 0, 'no such form');

# The fixture's form is a bare title, which no document can be composed with; a document
# without a form names it itself.
my $doc = 55;
is(AVInst::ZKDocumentCreate($db, $form, $doc), -2147481599, 'a form without its record');
is($doc, 0, 'no handle then');
is(AVInst::ZKDocumentCreate($db, 0, $doc), 0, 'a document is created');
ok($doc > 0, 'its handle');
my @puts = (
    # name, item type, length, buffer type, text
    ['Form', 2, 0, 2, 'Transaction'],
    ['Subject', 2, 0, 2, 'Install server two'],
    ['Short', 2, 5, 2, 'Installer'],          # a length shorter than the text cuts it
    ['Long', 2, 1000, 2, 'past the end'],     # a longer one is the text's own length
    ['Count', 1, 0, 2, '42'],                 # a number item made from text
    ['Unknown', 9, 0, 5, 'stored as text'],   # other item types: as the buffer's
    ['Negative', -1, 0, 1, 'also text'],
);
for my $put (@puts) {
    my ($name, $type, $length, $buffer_type, $text) = @$put;
    is(AVInst::ZKItemPut($doc, $name, $type, $length, $buffer_type, $text, 0), 0, "ZKItemPut $name");
}
is(AVInst::ZKItemPut(999, 'Subject', 2, 0, 2, 'x', 0), -2147480063, 'a bad document handle');
is(AVInst::ZKDocumentClose($doc, 0), 0, 'the document is stored');
is(AVInst::ZKDatabaseClose($db, 0), 0, 'the database closes');

my $name = '';
is(AVInst::GetServerName($name), 0, 'the name of the ID in use');
is($name, 'CN=Server One/O=Org', 'lands in the variable');
is(AVInst::ZKTerm(0), 0, 'the library ends');
is(AVInst::ZKTerm(0), -2147483133, 'ended twice: the status as a negative number');

is(fixture_output('show', 'trans.vsf', qw(Form Subject Short Long Count Unknown Negative)),
   "Form=Transaction:1280\tSubject=Install server two:1280\tShort=Insta:1280\t"
   . "Long=past the end:1280\tCount=:768\tUnknown=stored as text:1280\tNegative=also text:1280\n",
   'a program of its own reads the document back');

done_testing;
