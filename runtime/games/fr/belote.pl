# Belote: classic French Belote for four players in two teams.
# Seats 0 and 2 (team 0, "Nous") play against seats 1 and 3 (team 1, "Eux");
# seat 0 is the person. Play goes from seat s to seat s+1.

# Groups: 0 hearts, 1 spades, 2 diamonds, 3 clubs.
# Values: 1 seven, 2 eight, 3 nine, 4 ten, 5 jack, 6 queen, 7 king, 8 ace.

# Containers: 0 the deck, 1 to 4 the hands of seats 0 to 3, 5 the trick,
# 6 the turned card, 7 and 8 the tricks won by teams 0 and 1.

# The language reads keywords inside names too: no name here holds if, for,
# int, else, case, break, return, while, switch, char, float or struct.
# An if with more than one else branch runs the wrong one: every choice here
# is a plain if, or a single else. A bracketed expression inside an array
# index reads as 0: indexes are computed into a variable first.

programInit
{
void OPEN()
{
  AddContainer(3,-1,200,0,-175,0,0,0,0);
  AddContainer(1,0,200,0,-475,0,0,0,1);
  AddContainer(1,1,500,0,-175,0,90,0,1);
  AddContainer(1,2,200,0,125,0,180,0,1);
  AddContainer(1,3,-100,0,-175,0,270,0,1);
  AddContainer(4,-1,150,1,-200,0,0,0,0);
  AddContainer(3,-1,290,0,-175,0,0,0,0);
  AddContainer(3,0,420,0,-400,0,0,0,0);
  AddContainer(3,1,420,0,50,0,0,0,0);
  AddTeam("Nous");
  AddTeam("Eux");
  AddPlayer(0,"Sud",200,500,-975,200,0,-175,0,1);
  AddPlayer(1,"Ouest",1000,500,-175,200,0,-175,90,2);
  AddPlayer(0,"Nord",200,500,625,200,0,-175,180,3);
  AddPlayer(1,"Est",-600,500,-175,200,0,-175,270,4);
  CreateDialogBox(1,"Premier tour");
  AddDialogBoxText(1,"Prenez-vous à Coeur ?");
  AddDialogBoxOption(1,"Je prends");
  AddDialogBoxOption(1,"Je passe");
  CreateDialogBox(2,"Premier tour");
  AddDialogBoxText(2,"Prenez-vous à Pique ?");
  AddDialogBoxOption(2,"Je prends");
  AddDialogBoxOption(2,"Je passe");
  CreateDialogBox(3,"Premier tour");
  AddDialogBoxText(3,"Prenez-vous à Carreau ?");
  AddDialogBoxOption(3,"Je prends");
  AddDialogBoxOption(3,"Je passe");
  CreateDialogBox(4,"Premier tour");
  AddDialogBoxText(4,"Prenez-vous à Trèfle ?");
  AddDialogBoxOption(4,"Je prends");
  AddDialogBoxOption(4,"Je passe");
  CreateDialogBox(5,"Second tour");
  AddDialogBoxText(5,"Choisissez l'atout");
  AddDialogBoxOption(5,"Coeur");
  AddDialogBoxOption(5,"Pique");
  AddDialogBoxOption(5,"Carreau");
  AddDialogBoxOption(5,"Trèfle");
  AddDialogBoxOption(5,"Je passe");
  SetCardSize(55,85);
  InitCard(0,"coeur_7",0,0,1);
  InitCard(0,"coeur_8",0,0,2);
  InitCard(0,"coeur_9",0,0,3);
  InitCard(0,"coeur_10",0,0,4);
  InitCard(0,"coeur_valet",0,0,5);
  InitCard(0,"coeur_dame",0,0,6);
  InitCard(0,"coeur_roi",0,0,7);
  InitCard(0,"coeur_as",0,0,8);
  InitCard(0,"pique_7",0,1,1);
  InitCard(0,"pique_8",0,1,2);
  InitCard(0,"pique_9",0,1,3);
  InitCard(0,"pique_10",0,1,4);
  InitCard(0,"pique_valet",0,1,5);
  InitCard(0,"pique_dame",0,1,6);
  InitCard(0,"pique_roi",0,1,7);
  InitCard(0,"pique_as",0,1,8);
  InitCard(0,"carreau_7",0,2,1);
  InitCard(0,"carreau_8",0,2,2);
  InitCard(0,"carreau_9",0,2,3);
  InitCard(0,"carreau_10",0,2,4);
  InitCard(0,"carreau_valet",0,2,5);
  InitCard(0,"carreau_dame",0,2,6);
  InitCard(0,"carreau_roi",0,2,7);
  InitCard(0,"carreau_as",0,2,8);
  InitCard(0,"trefle_7",0,3,1);
  InitCard(0,"trefle_8",0,3,2);
  InitCard(0,"trefle_9",0,3,3);
  InitCard(0,"trefle_10",0,3,4);
  InitCard(0,"trefle_valet",0,3,5);
  InitCard(0,"trefle_dame",0,3,6);
  InitCard(0,"trefle_roi",0,3,7);
  InitCard(0,"trefle_as",0,3,8);
  mix(0);
}
void LOOP()
{
}
}

# The rules: dealing, bidding, tricks, announcements and scores.
programAction
{
int DECK=0;
int HAND=1;
int TRICK=5;
int TURNED=6;
int WON=7;
int PHASE_PLAY=1;
int PHASE_COLLECT=2;
int PHASE_NEXT=3;
int PHASE_DEAL=8;
int PHASE_BID1=20;
int PHASE_BID2=21;
int TARGET=1000;
int NINE=3;
int JACK=5;
int QUEEN=6;
int KING=7;
int LAST_TRICK_BONUS=10;
int CAPOT=250;
int ALL_CARDS=162;
int trumpRank[9]={0,1,2,7,5,8,3,4,6};
int plainRank[9]={0,1,2,3,7,4,5,6,8};
int trumpWorth[9]={0,0,0,14,10,20,3,4,11};
int plainWorth[9]={0,0,0,0,10,2,3,4,11};
int started=0;
int dealer=-1;
int first=0;
int turnedGroup=0;
int trump=-1;
int taker=-1;
int bidPasses=0;
int asked=-1;
int leader=0;
int played=0;
int ledGroup=0;
int bestSeat=0;
int bestGroup=0;
int bestValue=0;
int trickWorth=0;
int trickNo=0;
int teamCards[2]={0,0};
int teamTricks[2]={0,0};
int teamAnn[2]={0,0};
int beloteSeat=-1;
int beloteSaid=0;
int annKey[4]={0,0,0,0};
int annSum[4]={0,0,0,0};
int dealScore[2]={0,0};

# The game starts at the first deal: empty score sheet, the target score.
void OPEN()
{
  if (started==0)
  {
    started=1;
    setMaxScore(TARGET);
    initTurn();
    initTeamScore(0);
    initTeamScore(1);
    initBonusScore();
  }
}

void LOOP()
{
  int a=0;
  a=ruleAction.action;
  if (a==PHASE_DEAL)
  {
    startDeal();
  }
  if (a==PHASE_BID1)
  {
    bidStep();
  }
  if (a==PHASE_BID2)
  {
    bidStep();
  }
  if (a==PHASE_COLLECT)
  {
    collectTrick();
  }
  if (a==PHASE_PLAY)
  {
    playStep();
  }
  if (a==PHASE_NEXT)
  {
    playStep();
  }
  # The script passes the turn itself: a dialog answer must not move it on.
  ruleAction.accept=0;
}

# ---- Card order and worth -------------------------------------------------

# Trumps rank above every plain card.
int rankOf(int g, int v)
{
  if (g==trump)
  {
    return trumpRank[v]+8;
  }
  return plainRank[v];
}

int worthOf(int g, int v)
{
  if (g==trump)
  {
    return trumpWorth[v];
  }
  return plainWorth[v];
}

# 1 when the card would take the trick from the card now best.
int beatsBest(int g, int v)
{
  int r=0;
  int rb=0;
  if (g==bestGroup)
  {
    r=rankOf(g,v);
    rb=rankOf(bestGroup,bestValue);
    if (r>rb)
    {
      return 1;
    }
    return 0;
  }
  if (g==trump)
  {
    return 1;
  }
  return 0;
}

# 1 when the hand holds a trump that beats the card now best.
int canOvertrump(int h)
{
  int n=0;
  int k=0;
  int g=0;
  int v=0;
  int b=0;
  n=getNbCard(h);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(h,k);
    if (g==trump)
    {
      v=getCardValue(h,k);
      b=beatsBest(g,v);
      if (b==1)
      {
        return 1;
      }
    }
  }
  return 0;
}

# The rules of play for the card at position k of seat s's hand.
int isLegal(int s, int k)
{
  int h=0;
  int g=0;
  int v=0;
  int r=0;
  int mate=0;
  int nLed=0;
  int nTrump=0;
  if (played==0)
  {
    return 1;
  }
  h=HAND+s;
  g=getCardGroup(h,k);
  v=getCardValue(h,k);
  nLed=getNbCardGroup(h,ledGroup);
  if (nLed>0)
  {
    if (g!=ledGroup)
    {
      return 0;
    }
    if (ledGroup!=trump)
    {
      return 1;
    }
    # On a trump lead the player goes higher when able, even over the partner.
    r=canOvertrump(h);
    if (r==1)
    {
      r=beatsBest(g,v);
      return r;
    }
    return 1;
  }
  # Unable to follow: free when the partner is master, else trump (higher
  # than an opponent's trump when able, lower otherwise) when holding one.
  mate=(s+2)%4;
  if (bestSeat==mate)
  {
    return 1;
  }
  nTrump=getNbCardGroup(h,trump);
  if (nTrump==0)
  {
    return 1;
  }
  if (g!=trump)
  {
    return 0;
  }
  r=canOvertrump(h);
  if (r==1)
  {
    r=beatsBest(g,v);
    return r;
  }
  return 1;
}

# The first legal card of seat s, for a computer whose choice was refused.
int firstLegal(int s)
{
  int n=0;
  int k=0;
  int ok=0;
  n=getNbCard(HAND+s);
  for (k=0;k<n;k++)
  {
    ok=isLegal(s,k);
    if (ok==1)
    {
      return k;
    }
  }
  return 0;
}

# What the computer players read of the state of play.
void publish()
{
  ruleAction.atout=trump;
  ruleAction.mainPlayer=taker;
  ruleAction.firstPlayer=first;
  ruleAction.startPlayer=leader;
  ruleAction.bestPlayer=bestSeat;
  ruleAction.bestCardGroup=bestGroup;
  ruleAction.bestCardValue=bestValue;
  ruleAction.playGroup=ledGroup;
  ruleAction.playValue=played;
}

# ---- Dealing ---------------------------------------------------------------

# Every hand is dealt face up: the server shows each person only its own.
void dealTo(int s, int n)
{
  deal(DECK,n,HAND+s,1,1,1,HAND+s);
}

# n cards to each seat, from the player after the dealer.
void dealRound(int n)
{
  int i=0;
  int s=0;
  for (i=0;i<4;i++)
  {
    s=(first+i)%4;
    dealTo(s,n);
  }
}

# Every card goes back to the deck, tricks of team 0 first.
void gatherCards()
{
  int c=0;
  for (c=1;c<9;c++)
  {
    moveCardFast(c,0,-1,DECK,0,0);
  }
}

void showScores()
{
  int s=0;
  s=getTeamScore(0);
  setTextNum(3,"Nous",s);
  s=getTeamScore(1);
  setTextNum(4,"Eux",s);
}

void startDeal()
{
  int i=0;
  gatherCards();
  coupe(DECK);
  if (dealer<0)
  {
    dealer=getRand(4);
  }
  else
  {
    dealer=(dealer+1)%4;
  }
  first=(dealer+1)%4;
  trump=-1;
  taker=-1;
  played=0;
  trickNo=0;
  trickWorth=0;
  leader=first;
  beloteSeat=-1;
  beloteSaid=0;
  bidPasses=0;
  asked=-1;
  for (i=0;i<2;i++)
  {
    teamCards[i]=0;
    teamTricks[i]=0;
    teamAnn[i]=0;
  }
  for (i=0;i<4;i++)
  {
    annKey[i]=0;
    annSum[i]=0;
  }
  for (i=0;i<5;i++)
  {
    SetDialogBoxItemVisible(5,i,1);
  }
  resetPlayerCoupe();
  clearText();
  createText(1,10,10,"Atout : -");
  createText(2,10,34,"Preneur : -");
  createText(3,10,58,"Nous");
  createText(4,10,82,"Eux");
  showScores();
  dealRound(3);
  dealRound(2);
  moveCard(DECK,-1,-1,TURNED,0,1);
  turnedGroup=getCardGroup(TURNED,0);
  publish();
  ruleAction.atout=-1;
  ruleAction.player=first;
  ruleAction.action=PHASE_BID1;
}

# ---- Bidding ---------------------------------------------------------------

# The question to the seat whose turn it is (the server sends it to people only).
void askBid()
{
  if (ruleAction.action==PHASE_BID1)
  {
    ShowDialogBox(turnedGroup+1);
  }
  else
  {
    ShowDialogBox(5);
  }
  asked=ruleAction.player;
}

void passBidTo(int s)
{
  ruleAction.player=s;
  askBid();
}

# The first round's buttons: 1 takes the turned suit, 2 passes.
int firstRoundChoice(int answer)
{
  if (answer==1)
  {
    return turnedGroup;
  }
  return -1;
}

# A button of the second round's dialog numbers only the shown buttons: the
# turned suit's button is hidden. The result is a group, or -1 to pass.
int secondRoundChoice(int answer)
{
  int o=0;
  o=answer-1;
  if (o>=turnedGroup)
  {
    o=o+1;
  }
  if (o>3)
  {
    return -1;
  }
  if (o<0)
  {
    return -1;
  }
  return o;
}

void showContract()
{
  if (trump==0)
  {
    setText(1,"Atout : Coeur");
  }
  if (trump==1)
  {
    setText(1,"Atout : Pique");
  }
  if (trump==2)
  {
    setText(1,"Atout : Carreau");
  }
  if (trump==3)
  {
    setText(1,"Atout : Trèfle");
  }
  if (taker==0)
  {
    setText(2,"Preneur : Sud");
  }
  if (taker==1)
  {
    setText(2,"Preneur : Ouest");
  }
  if (taker==2)
  {
    setText(2,"Preneur : Nord");
  }
  if (taker==3)
  {
    setText(2,"Preneur : Est");
  }
}

# The seat holding king and queen of trump after the deal, or -1.
void findBelote()
{
  int s=0;
  int k=0;
  int q=0;
  beloteSeat=-1;
  for (s=0;s<4;s++)
  {
    k=findCard(HAND+s,trump,KING);
    q=findCard(HAND+s,trump,QUEEN);
    if (k>0)
    {
      if (q>0)
      {
        beloteSeat=s;
      }
    }
  }
}

# The taker gets the turned card and two more, the others three each.
void takeContract(int s, int g)
{
  int i=0;
  int p=0;
  trump=g;
  taker=s;
  ruleAction.dialogOn=0;
  SetDialogBoxItemVisible(5,turnedGroup,1);
  showContract();
  moveCardSort(TURNED,0,0,HAND+taker,1);
  for (i=0;i<4;i++)
  {
    p=(first+i)%4;
    if (p==taker)
    {
      dealTo(p,2);
    }
    else
    {
      dealTo(p,3);
    }
  }
  findBelote();
  played=0;
  leader=first;
  publish();
  ruleAction.player=first;
  ruleAction.action=PHASE_NEXT;
}

void bidStep()
{
  int p=0;
  int choice=-1;
  p=ruleAction.player;
  if (ruleAction.type==2)
  {
    choice=ruleAction.card;
  }
  else
  {
    if (ruleAction.dialogAnswer<1)
    {
      if (asked!=p)
      {
        askBid();
      }
      return 0;
    }
    choice=ruleAction.dialogAnswer;
    if (ruleAction.action==PHASE_BID1)
    {
      choice=firstRoundChoice(choice);
    }
    else
    {
      choice=secondRoundChoice(choice);
    }
  }
  if (ruleAction.action==PHASE_BID1)
  {
    if (choice>=0)
    {
      takeContract(p,turnedGroup);
      return 0;
    }
  }
  else
  {
    if (choice>=0)
    {
      if (choice<4)
      {
        if (choice!=turnedGroup)
        {
          takeContract(p,choice);
          return 0;
        }
      }
    }
  }
  bidPasses=bidPasses+1;
  if (bidPasses<4)
  {
    passBidTo((p+1)%4);
    return 0;
  }
  if (ruleAction.action==PHASE_BID1)
  {
    ruleAction.action=PHASE_BID2;
    bidPasses=0;
    SetDialogBoxItemVisible(5,turnedGroup,0);
    passBidTo(first);
    return 0;
  }
  # Nobody takes: the cards are gathered and the next dealer deals anew.
  ruleAction.dialogOn=0;
  ruleAction.endGame=1;
}

# ---- Announcements -----------------------------------------------------------

# Announcements compare by value, then top card, then a trump run first;
# the seat first in play order wins what is still equal.
void declareRun(int s, int g, int top, int len)
{
  int worth=20;
  int kind=1;
  int low=0;
  int key=0;
  low=top-2;
  if (len==4)
  {
    worth=50;
    kind=2;
    low=top-3;
  }
  if (len>4)
  {
    worth=100;
    kind=3;
    low=top-4;
  }
  ShowDialogBeloteAnnonce(0,"Annonce",s,kind,low,g);
  annSum[s]=annSum[s]+worth;
  key=(worth*100)+(top*2);
  if (g==trump)
  {
    key=key+1;
  }
  if (key>annKey[s])
  {
    annKey[s]=key;
  }
}

void declareSquare(int s, int v)
{
  int worth=100;
  int key=0;
  if (v==JACK)
  {
    worth=200;
  }
  if (v==NINE)
  {
    worth=150;
  }
  ShowDialogBeloteAnnonce(0,"Annonce",s,4,v,0);
  annSum[s]=annSum[s]+worth;
  key=(worth*100)+(v*2);
  if (key>annKey[s])
  {
    annKey[s]=key;
  }
}

# Runs of three or more values of one group, squares of nines to aces.
void announce(int s)
{
  int h=0;
  int g=0;
  int v=0;
  int len=0;
  int have=0;
  h=HAND+s;
  for (g=0;g<4;g++)
  {
    len=0;
    for (v=1;v<10;v++)
    {
      have=0;
      if (v<9)
      {
        have=findCard(h,g,v);
      }
      if (have>0)
      {
        len=len+1;
      }
      else
      {
        if (len>2)
        {
          declareRun(s,g,v-1,len);
        }
        len=0;
      }
    }
  }
  for (v=3;v<9;v++)
  {
    have=getNbCardValue(h,v);
    if (have==4)
    {
      declareSquare(s,v);
    }
  }
}

# After the first trick only the team with the best announcement scores its own.
void settleAnnouncements()
{
  int i=0;
  int s=0;
  int best=0;
  int team=-1;
  for (i=0;i<4;i++)
  {
    s=(first+i)%4;
    if (annKey[s]>best)
    {
      best=annKey[s];
      team=s%2;
    }
  }
  if (team>=0)
  {
    teamAnn[team]=annSum[team]+annSum[team+2];
  }
}

# Belote when the first of king and queen of trump is played, rebelote with
# the second; the names are fixed texts of the table.
void sayBelote(int s, int g, int v)
{
  if (s!=beloteSeat)
  {
    return 0;
  }
  if (g!=trump)
  {
    return 0;
  }
  if (v<QUEEN)
  {
    return 0;
  }
  if (v>KING)
  {
    return 0;
  }
  beloteSaid=beloteSaid+1;
  if (beloteSaid==1)
  {
    messageBox(0,"Belote","Belote !","Ok");
  }
  else
  {
    messageBox(0,"Belote","Rebelote !","Ok");
  }
}

# ---- Tricks ------------------------------------------------------------------

# What a card shows of its player's hand: a missing group, and no trump left
# when the player neither followed nor trumped for an opponent's trick.
void noteVoid(int s, int g)
{
  int mate=0;
  if (played==0)
  {
    return 0;
  }
  if (g==ledGroup)
  {
    return 0;
  }
  setPlayerCoupe(s,ledGroup);
  if (g==trump)
  {
    return 0;
  }
  mate=(s+2)%4;
  if (bestSeat!=mate)
  {
    setPlayerCoupe(s,trump);
  }
}

void playCard(int s, int k)
{
  int h=0;
  int g=0;
  int v=0;
  int b=0;
  int w=0;
  h=HAND+s;
  g=getCardGroup(h,k);
  v=getCardValue(h,k);
  if (trickNo==0)
  {
    announce(s);
  }
  noteVoid(s,g);
  sayBelote(s,g,v);
  moveCard(h,k,k,TRICK,0,1);
  if (played==0)
  {
    leader=s;
    ledGroup=g;
    bestSeat=s;
    bestGroup=g;
    bestValue=v;
  }
  else
  {
    b=beatsBest(g,v);
    if (b==1)
    {
      bestSeat=s;
      bestGroup=g;
      bestValue=v;
    }
  }
  w=worthOf(g,v);
  trickWorth=trickWorth+w;
  played=played+1;
  publish();
  if (played==4)
  {
    ruleAction.player=bestSeat;
    ruleAction.action=PHASE_COLLECT;
  }
  else
  {
    ruleAction.player=(s+1)%4;
    ruleAction.action=PHASE_NEXT;
  }
}

# A person's click on an illegal card does nothing; a computer's refused
# choice is replaced by its first legal card so that play never stalls.
void playStep()
{
  int s=0;
  int h=0;
  int k=-1;
  int n=0;
  int ok=0;
  ruleAction.action=PHASE_PLAY;
  s=ruleAction.player;
  h=HAND+s;
  n=getNbCard(h);
  if (ruleAction.container==h)
  {
    k=ruleAction.card;
  }
  if (k>=n)
  {
    k=-1;
  }
  if (k>=0)
  {
    ok=isLegal(s,k);
    if (ok==0)
    {
      k=-1;
    }
  }
  if (k<0)
  {
    if (ruleAction.type!=2)
    {
      return 0;
    }
    k=firstLegal(s);
  }
  playCard(s,k);
}

# The trick goes to the winner's team once its last card has been seen.
void collectTrick()
{
  int t=0;
  t=bestSeat%2;
  moveCard(TRICK,0,-1,WON+t,0,0);
  teamCards[t]=teamCards[t]+trickWorth;
  teamTricks[t]=teamTricks[t]+1;
  trickNo=trickNo+1;
  if (trickNo==1)
  {
    settleAnnouncements();
  }
  if (trickNo==8)
  {
    teamCards[t]=teamCards[t]+LAST_TRICK_BONUS;
    scoreDeal();
    return 0;
  }
  played=0;
  trickWorth=0;
  leader=bestSeat;
  publish();
  ruleAction.player=bestSeat;
  ruleAction.action=PHASE_NEXT;
}

# ---- Scores ------------------------------------------------------------------

# The taker's team must make more than the defence (cards, last trick,
# announcements, belote). Dedans: the defence takes 162 (250 when capot) and
# every announcement, the taker's team keeps only its belote. Litige: the
# defence scores its own, the taker's points wait for the next deal's winner.
void scoreDeal()
{
  int tt=0;
  int dt=0;
  int bel[2]={0,0};
  int made[2]={0,0};
  int tot[2]={0,0};
  int i=0;
  int outcome=0;
  int winner=0;
  int s0=0;
  int s1=0;
  int over=0;
  tt=taker%2;
  dt=1-tt;
  if (beloteSeat>=0)
  {
    i=beloteSeat%2;
    bel[i]=20;
  }
  for (i=0;i<2;i++)
  {
    made[i]=teamCards[i];
    if (teamTricks[i]==8)
    {
      made[i]=CAPOT;
    }
    tot[i]=made[i]+teamAnn[i]+bel[i];
  }
  if (tot[tt]>tot[dt])
  {
    outcome=1;
    dealScore[tt]=tot[tt];
    dealScore[dt]=tot[dt];
    winner=tt;
  }
  if (tot[tt]<tot[dt])
  {
    outcome=2;
    dealScore[dt]=ALL_CARDS+teamAnn[0]+teamAnn[1]+bel[dt];
    if (teamTricks[dt]==8)
    {
      dealScore[dt]=CAPOT+teamAnn[0]+teamAnn[1]+bel[dt];
    }
    dealScore[tt]=bel[tt];
    winner=dt;
  }
  if (tot[tt]==tot[dt])
  {
    outcome=3;
    dealScore[dt]=tot[dt];
    dealScore[tt]=0;
    addBonusScore(tot[tt]);
  }
  addTeamScore(0,dealScore[0]);
  addTeamScore(1,dealScore[1]);
  if (outcome!=3)
  {
    setBonusScoreTeam(winner);
  }
  nextTurn();
  showScores();
  s0=getTeamScore(0);
  s1=getTeamScore(1);
  if (s0>=TARGET)
  {
    over=1;
  }
  if (s1>=TARGET)
  {
    over=1;
  }
  if (s0==s1)
  {
    over=0;
  }
  if (over==1)
  {
    ShowDialogScore(0,"Scores","Fin de la partie");
    ruleAction.endGame=2;
    return 0;
  }
  if (outcome==1)
  {
    ShowDialogScore(0,"Scores","Contrat rempli");
  }
  if (outcome==2)
  {
    ShowDialogScore(0,"Scores","Dedans !");
  }
  if (outcome==3)
  {
    ShowDialogScore(0,"Scores","Litige : les points du preneur sont en attente");
  }
  ruleAction.endGame=1;
}
}

# The computer players, and the card proposed to a person. They see their
# own hand, the table, the fallen cards and who has shown a missing group.
programAI
{
int HAND=1;
int TRICK=5;
int TURNED=6;
int WON=7;
int MODE_PLAY=1;
int MODE_NEXT=3;
int MODE_BID1=20;
int MODE_BID2=21;
int TAKE_LEVEL=82;
int BELOTE_BID=15;
int KING=7;
int QUEEN=6;
int DRAW_WITH=3;
int TAKE_OVER=10;
int LEAD_TO_CUT=30;
int TEN=4;
int ACE=8;
int trumpRank[9]={0,1,2,7,5,8,3,4,6};
int plainRank[9]={0,1,2,3,7,4,5,6,8};
int trumpWorth[9]={0,0,0,14,10,20,3,4,11};
int plainWorth[9]={0,0,0,0,10,2,3,4,11};
int bidTrump[9]={0,8,8,30,15,45,10,10,20};
int trump=0;
int me=0;
int mate=0;
int hand=0;
int taker=0;
int played=0;
int ledGroup=0;
int bestSeat=0;
int bestGroup=0;
int bestValue=0;
int fallen[36];
int legal[8];
int nLegal=0;

void LOOP()
{
  int m=0;
  int r=-1;
  m=ruleAI.mode;
  me=ruleAI.player;
  mate=(me+2)%4;
  hand=HAND+me;
  if (m==MODE_BID1)
  {
    r=bidFirstRound();
  }
  if (m==MODE_BID2)
  {
    r=bidSecondRound();
  }
  if (m==MODE_PLAY)
  {
    r=choosePlay();
  }
  if (m==MODE_NEXT)
  {
    r=choosePlay();
  }
  ruleAI.container=hand;
  ruleAI.result=r;
}

# ---- Card order and worth (as the rules program) --------------------------------

int rankOf(int g, int v)
{
  if (g==trump)
  {
    return trumpRank[v]+8;
  }
  return plainRank[v];
}

int worthOf(int g, int v)
{
  if (g==trump)
  {
    return trumpWorth[v];
  }
  return plainWorth[v];
}

int beatsBest(int g, int v)
{
  int r=0;
  int rb=0;
  if (g==bestGroup)
  {
    r=rankOf(g,v);
    rb=rankOf(bestGroup,bestValue);
    if (r>rb)
    {
      return 1;
    }
    return 0;
  }
  if (g==trump)
  {
    return 1;
  }
  return 0;
}

int canOvertrump()
{
  int n=0;
  int k=0;
  int g=0;
  int v=0;
  int b=0;
  n=getNbCard(hand);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(hand,k);
    if (g==trump)
    {
      v=getCardValue(hand,k);
      b=beatsBest(g,v);
      if (b==1)
      {
        return 1;
      }
    }
  }
  return 0;
}

int isLegal(int k)
{
  int g=0;
  int v=0;
  int r=0;
  int nLed=0;
  int nTrump=0;
  if (played==0)
  {
    return 1;
  }
  g=getCardGroup(hand,k);
  v=getCardValue(hand,k);
  nLed=getNbCardGroup(hand,ledGroup);
  if (nLed>0)
  {
    if (g!=ledGroup)
    {
      return 0;
    }
    if (ledGroup!=trump)
    {
      return 1;
    }
    r=canOvertrump();
    if (r==1)
    {
      r=beatsBest(g,v);
      return r;
    }
    return 1;
  }
  if (bestSeat==mate)
  {
    return 1;
  }
  nTrump=getNbCardGroup(hand,trump);
  if (nTrump==0)
  {
    return 1;
  }
  if (g!=trump)
  {
    return 0;
  }
  r=canOvertrump();
  if (r==1)
  {
    r=beatsBest(g,v);
    return r;
  }
  return 1;
}

# ---- Bidding -----------------------------------------------------------------

# The strength of the hand with group c as trump: jack, nine and their
# support in trump, aces and guarded tens outside.
int strength(int c)
{
  int n=0;
  int k=0;
  int g=0;
  int v=0;
  int sum=0;
  int trumps=0;
  int a=0;
  n=getNbCard(hand);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(hand,k);
    v=getCardValue(hand,k);
    if (g==c)
    {
      sum=sum+bidTrump[v];
      trumps=trumps+1;
    }
    else
    {
      if (v==ACE)
      {
        sum=sum+20;
      }
      if (v==TEN)
      {
        a=findCard(hand,g,ACE);
        if (a>0)
        {
          sum=sum+10;
        }
        else
        {
          sum=sum+3;
        }
      }
    }
  }
  if (trumps>2)
  {
    sum=sum+((trumps-2)*8);
  }
  # King and queen of trump: belote is twenty points whatever happens.
  a=findCard(hand,c,KING);
  if (a>0)
  {
    a=findCard(hand,c,QUEEN);
    if (a>0)
    {
      sum=sum+BELOTE_BID;
    }
  }
  if (trumps<2)
  {
    sum=sum-30;
  }
  return sum;
}

# First round: the turned card is the candidate trump and comes to the taker.
int bidFirstRound()
{
  int c=0;
  int v=0;
  int s=0;
  c=getCardGroup(TURNED,0);
  v=getCardValue(TURNED,0);
  s=strength(c);
  s=s+bidTrump[v]+8;
  if (s>=TAKE_LEVEL)
  {
    return c;
  }
  return -1;
}

# Second round: the best other group, when strong enough.
int bidSecondRound()
{
  int c=0;
  int v=0;
  int extra=0;
  int g=0;
  int s=0;
  int best=-1;
  int bestScore=0;
  c=getCardGroup(TURNED,0);
  v=getCardValue(TURNED,0);
  extra=0;
  if (v==ACE)
  {
    extra=20;
  }
  if (v==TEN)
  {
    extra=5;
  }
  for (g=0;g<4;g++)
  {
    if (g!=c)
    {
      s=strength(g);
      s=s+extra;
      if (s>bestScore)
      {
        bestScore=s;
        best=g;
      }
    }
  }
  if (bestScore>=TAKE_LEVEL)
  {
    return best;
  }
  return -1;
}

# ---- Card memory ---------------------------------------------------------------

void markPile(int c)
{
  int n=0;
  int k=0;
  int i=0;
  int g=0;
  int v=0;
  n=getNbCard(c);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(c,k);
    v=getCardValue(c,k);
    i=(g*9)+v;
    fallen[i]=1;
  }
}

void markFallen()
{
  int i=0;
  for (i=0;i<36;i++)
  {
    fallen[i]=0;
  }
  markPile(WON);
  markPile(WON+1);
  markPile(TRICK);
}

# 1 when no card still unseen can beat (g, v) in its own group.
int isMaster(int g, int v)
{
  int w=0;
  int i=0;
  int r=0;
  int rw=0;
  int mine=0;
  r=rankOf(g,v);
  for (w=1;w<9;w++)
  {
    rw=rankOf(g,w);
    i=(g*9)+w;
    if (rw>r)
    {
      if (fallen[i]==0)
      {
        mine=findCard(hand,g,w);
        if (mine==0)
        {
          return 0;
        }
      }
    }
  }
  return 1;
}

# Cards of group g that nobody has shown yet, outside this hand.
int unseen(int g)
{
  int w=0;
  int i=0;
  int n=0;
  int mine=0;
  for (w=1;w<9;w++)
  {
    i=(g*9)+w;
    if (fallen[i]==0)
    {
      mine=findCard(hand,g,w);
      if (mine==0)
      {
        n=n+1;
      }
    }
  }
  return n;
}

# 1 when an opponent still to play this trick may trump group g.
int opponentMayCut(int g)
{
  int i=0;
  int s=0;
  int cut=0;
  int noTrump=0;
  int left=0;
  left=3-played;
  for (i=1;i<4;i++)
  {
    if (i<=left)
    {
      s=(me+i)%4;
      if (s!=mate)
      {
        cut=hasPlayerCoupe(s,g);
        noTrump=hasPlayerCoupe(s,trump);
        if (cut==1)
        {
          if (noTrump==0)
          {
            return 1;
          }
        }
      }
    }
  }
  return 0;
}

void listLegal()
{
  int n=0;
  int k=0;
  int ok=0;
  nLegal=0;
  n=getNbCard(hand);
  for (k=0;k<n;k++)
  {
    ok=isLegal(k);
    if (ok==1)
    {
      legal[nLegal]=k;
      nLegal=nLegal+1;
    }
  }
}

# What keeping a card is worth: trumps and masters are kept for later tricks
# (the last one brings ten more), points are not thrown away.
int keepCost(int k)
{
  int g=0;
  int v=0;
  int c=0;
  int r=0;
  int m=0;
  g=getCardGroup(hand,k);
  v=getCardValue(hand,k);
  c=worthOf(g,v);
  c=c*2;
  if (g==trump)
  {
    r=rankOf(g,v);
    c=c+20+r;
  }
  m=isMaster(g,v);
  if (m==1)
  {
    c=c+15;
  }
  return c;
}

# The legal card that costs least to give away.
int cheapest()
{
  int i=0;
  int k=0;
  int c=0;
  int best=-1;
  int bestCost=9999;
  for (i=0;i<nLegal;i++)
  {
    k=legal[i];
    c=keepCost(k);
    if (c<bestCost)
    {
      bestCost=c;
      best=k;
    }
  }
  return best;
}

# Points for a partner sure to win: the richest plain card, a ten before an
# ace that may win a trick of its own; a trump only when nothing else is legal.
int richest()
{
  int i=0;
  int k=0;
  int g=0;
  int v=0;
  int c=0;
  int m=0;
  int best=-1;
  int bestScore=-1;
  for (i=0;i<nLegal;i++)
  {
    k=legal[i];
    g=getCardGroup(hand,k);
    if (g!=trump)
    {
      v=getCardValue(hand,k);
      c=worthOf(g,v);
      c=c*2;
      m=isMaster(g,v);
      if (m==1)
      {
        c=c-9;
      }
      if (c>bestScore)
      {
        bestScore=c;
        best=k;
      }
    }
  }
  if (best<0)
  {
    best=cheapest();
  }
  return best;
}

# The lowest card that takes the trick; with sure set, only one that no
# later opponent can beat. -1 when none.
int cheapestWinner(int sure)
{
  int i=0;
  int k=0;
  int g=0;
  int v=0;
  int b=0;
  int m=0;
  int r=0;
  int c=0;
  int best=-1;
  int bestCost=9999;
  for (i=0;i<nLegal;i++)
  {
    k=legal[i];
    g=getCardGroup(hand,k);
    v=getCardValue(hand,k);
    b=beatsBest(g,v);
    if (b==1)
    {
      r=1;
      if (sure==1)
      {
        m=isMaster(g,v);
        if (m==0)
        {
          r=0;
        }
        if (g!=trump)
        {
          c=opponentMayCut(g);
          if (c==1)
          {
            r=0;
          }
        }
      }
      if (r==1)
      {
        c=worthOf(g,v);
        m=rankOf(g,v);
        c=(c*2)+m;
        if (c<bestCost)
        {
          bestCost=c;
          best=k;
        }
      }
    }
  }
  return best;
}

# 1 when the partner's card now best cannot be taken by the players left.
int partnerIsSafe()
{
  int m=0;
  int c=0;
  if (played==3)
  {
    return 1;
  }
  m=isMaster(bestGroup,bestValue);
  if (m==0)
  {
    return 0;
  }
  if (bestGroup==trump)
  {
    return 1;
  }
  c=opponentMayCut(bestGroup);
  if (c==1)
  {
    return 0;
  }
  return 1;
}

# Card in hand of group g with the highest (high=1) or lowest rank, or -1.
int extremeOf(int g, int high)
{
  int n=0;
  int k=0;
  int r=0;
  int c=0;
  int v=0;
  int best=-1;
  int bestRank=0;
  n=getNbCard(hand);
  for (k=0;k<n;k++)
  {
    c=getCardGroup(hand,k);
    if (c==g)
    {
      v=getCardValue(hand,k);
      r=rankOf(g,v);
      if (best<0)
      {
        best=k;
        bestRank=r;
      }
      if (high==1)
      {
        if (r>bestRank)
        {
          best=k;
          bestRank=r;
        }
      }
      else
      {
        if (r<bestRank)
        {
          best=k;
          bestRank=r;
        }
      }
    }
  }
  return best;
}

# Leading: the taker's side draws trumps while the opponents may hold some,
# then master cards are cashed, else a low card of a plain group.
int chooseLead()
{
  int k=0;
  int n=0;
  int g=0;
  int v=0;
  int m=0;
  int out=0;
  int mine=0;
  int opp1=0;
  int opp2=0;
  int best=-1;
  int bestScore=-1;
  int c=0;
  opp1=(me+1)%4;
  opp2=(me+3)%4;
  out=unseen(trump);
  mine=getNbCardGroup(hand,trump);
  c=taker%2;
  m=me%2;
  if (c==m)
  {
    if (out>0)
    {
      if (mine>0)
      {
        k=extremeOf(trump,1);
        v=getCardValue(hand,k);
        m=isMaster(trump,v);
        if (m==1)
        {
          return k;
        }
        if (me==taker)
        {
          if (mine>=DRAW_WITH)
          {
            k=extremeOf(trump,0);
            return k;
          }
        }
      }
    }
  }
  n=getNbCard(hand);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(hand,k);
    if (g!=trump)
    {
      v=getCardValue(hand,k);
      m=isMaster(g,v);
      if (m==1)
      {
        c=worthOf(g,v);
        m=hasPlayerCoupe(opp1,g);
        if (m==1)
        {
          m=hasPlayerCoupe(opp1,trump);
          if (m==0)
          {
            c=-1;
          }
        }
        m=hasPlayerCoupe(opp2,g);
        if (m==1)
        {
          m=hasPlayerCoupe(opp2,trump);
          if (m==0)
          {
            c=-1;
          }
        }
        if (c>bestScore)
        {
          bestScore=c;
          best=k;
        }
      }
    }
  }
  if (best>=0)
  {
    return best;
  }
  best=lowLead();
  return best;
}

# A low lead, first in a group the partner has shown missing while the
# partner may still hold trumps.
int lowLead()
{
  int n=0;
  int k=0;
  int g=0;
  int v=0;
  int c=0;
  int m=0;
  int best=-1;
  int bestCost=9999;
  n=getNbCard(hand);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(hand,k);
    v=getCardValue(hand,k);
    c=keepCost(k);
    if (g!=trump)
    {
      m=hasPlayerCoupe(mate,g);
      if (m==1)
      {
        m=hasPlayerCoupe(mate,trump);
        if (m==0)
        {
          c=c-LEAD_TO_CUT;
        }
      }
    }
    if (c<bestCost)
    {
      bestCost=c;
      best=k;
    }
  }
  return best;
}

# The points now on the table.
int trickWorth()
{
  int n=0;
  int k=0;
  int g=0;
  int v=0;
  int w=0;
  int sum=0;
  n=getNbCard(TRICK);
  for (k=0;k<n;k++)
  {
    g=getCardGroup(TRICK,k);
    v=getCardValue(TRICK,k);
    w=worthOf(g,v);
    sum=sum+w;
  }
  return sum;
}

# Following: points to a partner sure to win, the cheapest sure winner,
# the cheapest winner in last place or to cut, else the cheapest card.
int chooseFollow()
{
  int k=-1;
  int safe=0;
  int g=0;
  int v=0;
  int w=0;
  if (bestSeat==mate)
  {
    safe=partnerIsSafe();
    if (safe==1)
    {
      k=richest();
      return k;
    }
    if (played==2)
    {
      w=trickWorth();
      if (w>=TAKE_OVER)
      {
        k=cheapestWinner(1);
        if (k>=0)
        {
          return k;
        }
      }
    }
    k=cheapest();
    return k;
  }
  k=cheapestWinner(1);
  if (k>=0)
  {
    return k;
  }
  k=cheapestWinner(0);
  if (k>=0)
  {
    g=getCardGroup(hand,k);
    v=getCardValue(hand,k);
    w=worthOf(g,v);
    if (played==3)
    {
      return k;
    }
    if (g==trump)
    {
      return k;
    }
    # A cheap card may win the trick; a ten is not risked under an unseen ace.
    if (w<10)
    {
      return k;
    }
  }
  k=cheapest();
  return k;
}

int choosePlay()
{
  int k=-1;
  trump=ruleAI.atout;
  taker=ruleAI.mainPlayer;
  ledGroup=ruleAI.playGroup;
  bestSeat=ruleAI.bestPlayer;
  bestGroup=ruleAI.bestCardGroup;
  bestValue=ruleAI.bestCardValue;
  played=getNbCard(TRICK);
  if (played>3)
  {
    return -1;
  }
  markFallen();
  listLegal();
  if (nLegal==0)
  {
    return -1;
  }
  if (nLegal==1)
  {
    return legal[0];
  }
  if (played==0)
  {
    k=chooseLead();
    return k;
  }
  k=chooseFollow();
  return k;
}
}
