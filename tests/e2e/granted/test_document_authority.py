#!/usr/bin/env python3
"""A page's authority comes from the document committed in the main frame, in the build that
grants the service's pages the sign-in: while a sign-in link's redeem is pending, the page of
another origin still shown can neither start the sign-in nor use the camera and microphone;
the service page the redeem ends on can do both; also while the page shown is still loading."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from document_authority import AuthorityDuringRedeem  # noqa: E402
from harness import EndToEndTest  # noqa: E402


class GrantedDocumentAuthorityTest(AuthorityDuringRedeem, EndToEndTest):
    kinds = ("media", "signin")


class GrantedDocumentAuthorityWhileLoadingTest(AuthorityDuringRedeem, EndToEndTest):
    """The same with the other page still loading when the link comes."""
    kinds = ("media", "signin")
    held_loading = True


if __name__ == "__main__":
    harness.main()
