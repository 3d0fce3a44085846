import Tallowin

// "/me/register": the registration of a new member.
EmailCodeFlowPage {
    flow: "register"
}
