// The user agreement shown before first use. Raising AGREEMENT_VERSION asks
// every user to accept again.
export const AGREEMENT_VERSION = '1.1'

export const AGREEMENT_TEXT = `# vornKettle User Agreement

Version 1.1 — Effective 1 March 2025

## Plain-language summary

vornKettle is a personal budget program that runs on your own computer.
Your budget lives in a file on your computer, not on our servers.
You may use vornKettle for your own household and share a budget with
people you trust on your local network.
vornKettle comes without any warranty. Check important figures yourself
before you rely on them for financial decisions.
If you connect a bank-data bridge, you choose the service and you give it
your access details; its terms apply to that service.

The sections below are the full agreement. Please read them.

## 1. What you may and may not do

1.1 You may install and use vornKettle on computers that you own or
control, for personal or household budgeting.
1.2 You may share a budget with other people on your local network by
hosting it on one computer and letting others join.
1.3 You may make backups of your budget and restore them.
1.4 You may not use vornKettle to process other people's financial data
without their permission.
1.5 You may not use vornKettle for any unlawful purpose, or in a way that
breaks the terms of a bank, card issuer or data service you connect to.
1.6 You may not remove or change notices of authorship in the program.

## 2. Source licence

2.1 vornKettle is distributed together with its source code under the
licence that accompanies it. Where this agreement and that licence differ
about copying, changing or passing on the program, the licence applies.
2.2 Parts of vornKettle are made by others and come under their own
licences, which are listed with the program.

## 3. No warranty

3.1 vornKettle is provided "as is", without warranty of any kind, express
or implied, including the implied warranties of merchantability, fitness
for a particular purpose and non-infringement.
3.2 We do not promise that vornKettle is free of errors, that it will run
without interruption, or that its calculations, reports, reminders and
categorisations are correct or complete.
3.3 vornKettle is not financial, tax or legal advice.

## 4. Limitation of liability

4.1 To the extent the law allows, the makers of vornKettle are not liable
for any indirect, incidental, special or consequential damages, or for lost
data, lost profits or missed payments, arising from the use of, or the
inability to use, the program.
4.2 Where liability cannot be excluded, it is limited to the amount you
paid for vornKettle, if anything.

## 5. Indemnification

5.1 You agree to hold the makers of vornKettle harmless from claims by
others that arise from your use of the program in breach of this agreement
or of the law.

## 6. Data privacy

6.1 vornKettle keeps your budget in a database file in a folder on your
computer. It sends no budget data to its makers.
6.2 When you host a budget, the computers that you pair with can reach it
over your local network, with the access that you give each person.
6.3 When you connect a bank-data bridge, vornKettle fetches account data
from that service over an encrypted connection using the access details you
supply. The access details are kept in your system keychain where one is
available.
6.4 Passwords of the people who share your budget are stored only as
salted hashes. The optional password lock protects access to the settings
screen; it does not encrypt the database file.
6.5 You are responsible for the security of your computer, your backups and
the folders in which you keep them.

## 7. Updates and changes

7.1 New versions of vornKettle may change its features.
7.2 We may change this agreement. When we do, vornKettle shows the new
version and asks you to accept it before you go on.

## 8. Termination

8.1 You may stop using vornKettle at any time by removing the program.
Your budget file and backups stay where you keep them.
8.2 Your permission to use vornKettle ends if you break this agreement.
Sections 3, 4, 5 and 9 continue to apply after it ends.

## 9. Governing law

9.1 This agreement is governed by the law of the place where you live,
except where the licence of section 2 names another.
9.2 If any part of this agreement cannot be enforced, the rest still
applies.

## 10. Contact

10.1 Questions about this agreement or about vornKettle can be sent to the
vornKettle project through the contact address given on the About screen
and in the documentation that comes with the program.

By choosing "I Agree" you confirm that you have read this agreement and
accept it.`
